#include "author/store_writer.h"

#include <unistd.h>

#include <fstream>
#include <random>

#include "author/author_error.h"
#include "author/resource_bytes.h"
#include "store/printer_info.h"
#include "store/resource_store.h"

namespace cmht::tools {
namespace {

namespace fs = std::filesystem;

// A sibling name that no one else uses: .NAME.TAG-PID-RANDOM.
fs::path Sibling(const fs::path& store, const char* tag) {
  std::random_device rd;
  return store.parent_path() /
         ("." + store.filename().string() + "." + tag + "-" +
          std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000));
}

bool IsStore(const fs::path& dir) {
  std::vector<std::string> strays;
  ResourceStore(dir).Numbers(&strays);
  return strays.empty();
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw AuthorError("cannot write " + file.string());
}

// printer.json and a copy of each output profile the tables came from.
void WriteSideFiles(const StoreModel& model, const fs::path& dir) {
  for (const auto& [name, source] : model.profileFiles) {
    std::error_code ec;
    fs::copy_file(source, dir / name, ec);
    if (ec)
      throw AuthorError("cannot keep the profile " + source.string() +
                        " in the store: " + ec.message());
  }
  WriteFile(dir / kPrinterInfoFile, PrinterInfoJson(model.printer));
}

}  // namespace

fs::path CheckStoreDestination(const fs::path& storeIn) {
  fs::path store = fs::absolute(storeIn).lexically_normal();
  if (store.filename().empty())
    store = store.parent_path();  // "out/" names "out"
  if (store.filename().empty())
    throw AuthorError("store path " + storeIn.string() + " names no directory");
  const fs::file_status status = fs::symlink_status(store);
  if (fs::exists(status) && (!fs::is_directory(status) || !IsStore(store)))
    throw AuthorError(
        storeIn.string() +
        " exists and is not a resource store; it is left as it is");
  return store;
}

void WriteStore(const StoreModel& model, const fs::path& storeIn) {
  const fs::path store = CheckStoreDestination(storeIn);
  std::error_code ec;
  fs::create_directories(store.parent_path(), ec);
  if (ec)
    throw AuthorError("cannot create " + store.parent_path().string() + ": " +
                      ec.message());
  const bool replacing = fs::exists(fs::symlink_status(store));

  const fs::path temp = Sibling(store, "tmp");
  if (!fs::create_directory(temp, ec) || ec)
    throw AuthorError("cannot create " + temp.string() + ": " + ec.message());
  try {
    for (const auto& [number, resource] : model.resources) {
      std::vector<uint8_t> bytes;
      try {
        bytes = ResourceBytes(resource);
      } catch (const AuthorError& e) {
        throw AuthorError("resource " + std::to_string(number) + ": " +
                          e.what());
      }
      const fs::path file = temp / std::to_string(number);
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) throw AuthorError("cannot write " + file.string());
    }
    WriteSideFiles(model, temp);
    if (replacing) {
      const fs::path old = Sibling(store, "old");
      fs::rename(store, old);
      try {
        fs::rename(temp, store);
      } catch (const fs::filesystem_error&) {
        fs::rename(old, store, ec);  // put the previous store back
        throw;
      }
      fs::remove_all(old, ec);  // only resource files, checked above
    } else {
      fs::rename(temp, store);
    }
  } catch (const AuthorError&) {
    fs::remove_all(temp, ec);
    throw;
  } catch (const fs::filesystem_error& e) {
    fs::remove_all(temp, ec);
    throw AuthorError(std::string("cannot put the store in place: ") +
                      e.what());
  }
}

}  // namespace cmht::tools
