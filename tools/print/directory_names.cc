#include "print/directory_names.h"

#include <optional>
#include <vector>

#include "decode/resource_parse.h"
#include "print/print_job.h"
#include "print/row_source.h"
#include "store/resource_store.h"

namespace cmht::print {

uint32_t ResolveKey(const std::string& option, const std::string& value,
                    const std::vector<std::string>& names, uint32_t base) {
  if (!value.empty() &&
      value.find_first_not_of("0123456789") == std::string::npos &&
      value.size() < 10) {
    return static_cast<uint32_t>(std::stoul(value));
  }
  size_t found = names.size();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == value) found = i;
  }
  if (found == names.size()) {
    std::string offered;
    for (const std::string& n : names) offered += " " + n;
    throw PrintError("--" + option + " " + value +
                     ": the colour directory names" +
                     (offered.empty() ? std::string(" none") : offered));
  }
  return base + static_cast<uint32_t>(found);
}

void ResolveSelectionKeys(PrintOptions& o, const std::string& group,
                          const std::string& class_name) {
  auto numeric = [](const std::string& v) {
    return !v.empty() && v.size() < 10 &&
           v.find_first_not_of("0123456789") == std::string::npos;
  };
  if ((group.empty() || numeric(group)) && numeric(class_name)) {
    if (!group.empty()) o.group = ResolveKey("group", group, {}, 0);
    o.class_key = ResolveKey("class", class_name, {}, 0);
    return;
  }
  const tools::ResourceStore store(o.store);
  const std::optional<std::vector<uint8_t>> bytes = store.Read(0, nullptr);
  if (!bytes) {
    // Without a directory only the default class is unknown; the page's
    // negotiation then reports the missing resource itself.
    if ((group.empty() || numeric(group)) && class_name.empty()) {
      if (!group.empty()) o.group = ResolveKey("group", group, {}, 0);
      return;
    }
    throw PrintError(o.store +
                     ": no colour directory (resource 0) to look "
                     "up --group and --class names in");
  }
  tools::DirectoryModel names;
  try {
    names = tools::ParseDirectory(*bytes);
  } catch (const tools::DecodeError& e) {
    throw PrintError(
        o.store +
        ": the colour directory (resource 0) is malformed: " + e.what());
  }
  if (!group.empty()) o.group = ResolveKey("group", group, names.groups, 0);
  if (!class_name.empty()) {
    o.class_key = ResolveKey("class", class_name, names.classes,
                             static_cast<uint32_t>(names.classBase));
  } else {
    o.class_key = static_cast<uint32_t>(names.classBase);
  }
}

}  // namespace cmht::print
