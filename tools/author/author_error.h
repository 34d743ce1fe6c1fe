// The one exception type of the authoring code: its text is meant for the
// person who wrote the manifest or named the profile.
#ifndef CMHT_TOOLS_AUTHOR_AUTHOR_ERROR_H
#define CMHT_TOOLS_AUTHOR_AUTHOR_ERROR_H

#include <stdexcept>
#include <string>

namespace cmht::tools {

class AuthorError : public std::runtime_error {
 public:
  explicit AuthorError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace cmht::tools

#endif
