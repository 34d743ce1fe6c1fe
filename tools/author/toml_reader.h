// Reading typed values out of a parsed TOML manifest, each failure an
// AuthorError that names the file, the line and the key.
#ifndef CMHT_TOOLS_AUTHOR_TOML_READER_H
#define CMHT_TOOLS_AUTHOR_TOML_READER_H

#include <toml++/toml.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmht::tools {

class TomlReader {
 public:
  explicit TomlReader(std::filesystem::path file) : file_(std::move(file)) {}

  // Throws AuthorError "FILE:LINE: KEY: WHY" (the line of node, when known).
  [[noreturn]] void Fail(const toml::node* node, const std::string& key,
                         const std::string& why) const;
  // "FILE:LINE: KEY", the place a message (a warning) is about.
  std::string Where(const toml::node* node, const std::string& key) const;

  // Rejects keys the table does not know, which are most often typos.
  void Keys(const toml::table& t, const std::string& where,
            std::initializer_list<std::string_view> known) const;

  // The node of key in t; missing keys fail. The typed readers check the
  // type and the range and fail naming the key; a fallback is used when
  // the key is absent.
  const toml::node* Need(const toml::table& t, const std::string& where,
                         std::string_view key) const;

  int64_t Int(const toml::node* n, const std::string& key, int64_t lo,
              int64_t hi) const;
  int64_t Int(const toml::table& t, const std::string& where,
              std::string_view key, int64_t lo, int64_t hi,
              std::optional<int64_t> fallback = std::nullopt) const;
  double Real(const toml::table& t, const std::string& where,
              std::string_view key, double lo, double hi,
              double fallback) const;
  std::string Text(const toml::node* n, const std::string& key) const;
  std::string Text(const toml::table& t, const std::string& where,
                   std::string_view key,
                   std::optional<std::string> fallback = std::nullopt) const;
  bool Bool(const toml::table& t, const std::string& where,
            std::string_view key, bool fallback) const;
  const toml::array& Array(const toml::node* n, const std::string& key,
                           size_t lo, size_t hi) const;
  std::vector<int64_t> Ints(
      const toml::table& t, const std::string& where, std::string_view key,
      size_t lo, size_t hi, int64_t vlo, int64_t vhi,
      std::optional<std::vector<int64_t>> fallback = std::nullopt) const;
  std::vector<std::string> Names(const toml::table& t, const std::string& where,
                                 std::string_view key) const;
  // Every table of an array of tables (absent: none).
  std::vector<const toml::table*> Tables(const toml::table& root,
                                         std::string_view key) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  static std::string Num(double v);
  std::filesystem::path file_;
};

}  // namespace cmht::tools

#endif
