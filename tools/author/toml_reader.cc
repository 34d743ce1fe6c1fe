#include "author/toml_reader.h"

#include <sstream>

#include "author/author_error.h"

namespace cmht::tools {

std::string TomlReader::Where(const toml::node* node,
                              const std::string& key) const {
  std::ostringstream o;
  o << file_.string();
  if (node && node->source().begin.line) o << ":" << node->source().begin.line;
  o << ": " << key;
  return o.str();
}

void TomlReader::Fail(const toml::node* node, const std::string& key,
                      const std::string& why) const {
  throw AuthorError(Where(node, key) + ": " + why);
}

void TomlReader::Keys(const toml::table& t, const std::string& where,
                      std::initializer_list<std::string_view> known) const {
  for (const auto& [k, v] : t) {
    bool ok = false;
    for (const auto kk : known) ok |= k.str() == kk;
    if (!ok) Fail(&v, where + "." + std::string(k.str()), "unknown key");
  }
}

const toml::node* TomlReader::Need(const toml::table& t,
                                   const std::string& where,
                                   std::string_view key) const {
  const toml::node* n = t.get(key);
  if (!n) Fail(&t, where + "." + std::string(key), "missing");
  return n;
}

int64_t TomlReader::Int(const toml::node* n, const std::string& key, int64_t lo,
                        int64_t hi) const {
  // A float is refused before any conversion: 1e100 has no int64 value.
  if (!n->is_integer()) Fail(n, key, "must be an integer");
  const auto v = n->value<int64_t>();
  if (!v) Fail(n, key, "must be an integer");
  if (*v < lo || *v > hi)
    Fail(n, key, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
  return *v;
}

int64_t TomlReader::Int(const toml::table& t, const std::string& where,
                        std::string_view key, int64_t lo, int64_t hi,
                        std::optional<int64_t> fallback) const {
  if (!t.get(key) && fallback) return *fallback;
  return Int(Need(t, where, key), where + "." + std::string(key), lo, hi);
}

double TomlReader::Real(const toml::table& t, const std::string& where,
                        std::string_view key, double lo, double hi,
                        double fallback) const {
  const toml::node* n = t.get(key);
  if (!n) return fallback;
  const std::string k = where + "." + std::string(key);
  if (!n->is_number()) Fail(n, k, "must be a number");
  const double v = n->value<double>().value_or(0);
  if (!(v >= lo && v <= hi))
    Fail(n, k, "must be " + Num(lo) + " to " + Num(hi));
  return v;
}

std::string TomlReader::Text(const toml::node* n,
                             const std::string& key) const {
  if (!n->is_string()) Fail(n, key, "must be a string");
  return *n->value<std::string>();
}

std::string TomlReader::Text(const toml::table& t, const std::string& where,
                             std::string_view key,
                             std::optional<std::string> fallback) const {
  if (!t.get(key) && fallback) return *fallback;
  return Text(Need(t, where, key), where + "." + std::string(key));
}

bool TomlReader::Bool(const toml::table& t, const std::string& where,
                      std::string_view key, bool fallback) const {
  const toml::node* n = t.get(key);
  if (!n) return fallback;
  if (!n->is_boolean())
    Fail(n, where + "." + std::string(key), "must be true or false");
  return *n->value<bool>();
}

const toml::array& TomlReader::Array(const toml::node* n,
                                     const std::string& key, size_t lo,
                                     size_t hi) const {
  if (!n->is_array()) Fail(n, key, "must be an array");
  const toml::array& a = *n->as_array();
  if (a.size() < lo || a.size() > hi)
    Fail(n, key,
         lo == hi ? "must hold " + std::to_string(lo) + " values"
                  : "must hold " + std::to_string(lo) + " to " +
                        std::to_string(hi) + " values");
  return a;
}

std::vector<int64_t> TomlReader::Ints(
    const toml::table& t, const std::string& where, std::string_view key,
    size_t lo, size_t hi, int64_t vlo, int64_t vhi,
    std::optional<std::vector<int64_t>> fallback) const {
  if (!t.get(key) && fallback) return *fallback;
  const std::string k = where + "." + std::string(key);
  std::vector<int64_t> out;
  for (const toml::node& v : Array(Need(t, where, key), k, lo, hi))
    out.push_back(Int(&v, k, vlo, vhi));
  return out;
}

std::vector<std::string> TomlReader::Names(const toml::table& t,
                                           const std::string& where,
                                           std::string_view key) const {
  const std::string k = where + "." + std::string(key);
  std::vector<std::string> out;
  for (const toml::node& v : Array(Need(t, where, key), k, 1, 64))
    out.push_back(Text(&v, k));
  return out;
}

std::vector<const toml::table*> TomlReader::Tables(const toml::table& root,
                                                   std::string_view key) const {
  std::vector<const toml::table*> out;
  const toml::node* n = root.get(key);
  if (!n) return out;
  if (!n->is_array_of_tables())
    Fail(n, std::string(key),
         "must be written as [[" + std::string(key) + "]] tables");
  for (const toml::node& v : *n->as_array()) out.push_back(v.as_table());
  return out;
}

std::string TomlReader::Num(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

}  // namespace cmht::tools
