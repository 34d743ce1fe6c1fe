// The directory reader and the choice of the colour resource.
//
// The reader walks the text with one cursor; every byte is read through the
// resource's ByteReader, and the text ends where the reader ends as well as
// at NUL or 0x1A. A directory that breaks the limits of its format (more
// than 200 entry lines, more names in a list or longer names than the work
// area holds, a token or a skipped rest of a line over 255 characters) or
// that has no "//" is not read further: it fits nothing.
#include "colour/directory.h"

#include <cstddef>
#include <cstring>

#include "base/memory.h"
#include "colour/cm_instance.h"

namespace cmht {
namespace {

constexpr uint32_t kMaxEntries = 200;
constexpr uint32_t kMaxShortNames = 12;  // lists 1 and 3
constexpr uint32_t kMaxLongNames = 64;   // list 2
constexpr size_t kShortNameLength = 11;  // lists 1 and 3, columns 3 and 7
constexpr size_t kLongNameLength = 49;   // list 2, column 4
constexpr size_t kMaxTokenLength = 255;
constexpr size_t kMaxSkipLength = 255;  // rest of a line that is skipped

constexpr uint8_t kEndOfFile = 0x1A;

// A name column of an entry: the name as written and its index in its list.
struct ShortName {
  uint32_t index;
  char text[kShortNameLength + 1];
};
struct LongName {
  uint32_t index;
  char text[kLongNameLength + 3];
};

// One parsed entry line.
struct DirEntry {
  uint32_t colourResource;    // column 1
  uint32_t halftoneResource;  // column 2, 0 stored as 0xFFFFFFFF
  ShortName group;            // column 3, list 1
  ShortName mode;             // column 7, list 3
  LongName classKey;          // column 4, list 2 (index includes the base)
  uint32_t tableKey;          // column 8
  uint32_t xResolution;       // column 5
  uint32_t yResolution;       // column 6
  uint32_t halftoneMode;      // column 9
};

// The work area of one selection: the entries and the three name lists.
struct DirectoryWork {
  DirEntry entries[kMaxEntries];
  char groups[kMaxShortNames][kShortNameLength + 1];
  char classes[kMaxLongNames][kLongNameLength + 1];
  char modes[kMaxShortNames][kShortNameLength + 1];
  uint32_t groupCount;
  uint32_t classCount;
  uint32_t classBase;
  uint32_t modeCount;
};

struct TextCursor {
  ByteReader* text;
  size_t position;
  bool overLimit;  // a limit of the format was broken; stop reading
};

using Token = char[kMaxTokenLength + 1];

// The byte under the cursor; the end of the resource reads as NUL.
uint8_t Peek(const TextCursor& c, size_t ahead = 0) {
  const size_t at = c.position + ahead;
  if (at < c.position || !c.text->Has(at, 1)) return 0;
  return c.text->U8(at);
}

bool IsTextEnd(uint8_t b) { return b == 0 || b == kEndOfFile; }
bool IsLineEnd(uint8_t b) { return b == '\r' || b == '\n' || IsTextEnd(b); }
bool IsBlank(uint8_t b) { return b == ' ' || b == '\t'; }

// Skips the rest of the current line and the run of CR and LF after it;
// stays on NUL or 0x1A.
void NextLine(TextCursor& c) {
  size_t skipped = 0;
  while (!IsLineEnd(Peek(c))) {
    ++c.position;
    if (++skipped > kMaxSkipLength) {
      c.overLimit = true;
      return;
    }
  }
  while (Peek(c) == '\r' || Peek(c) == '\n') ++c.position;
}

// Reads the next token of the line into token (NUL-terminated). At a line
// end the token is empty and the cursor stays on the line end.
void NextToken(TextCursor& c, Token& token) {
  while (IsBlank(Peek(c))) ++c.position;
  size_t length = 0;
  for (uint8_t b = Peek(c); !IsLineEnd(b) && !IsBlank(b); b = Peek(c)) {
    if (length == kMaxTokenLength) {
      c.overLimit = true;
      break;
    }
    token[length++] = static_cast<char>(b);
    ++c.position;
  }
  token[length] = '\0';
}

// 0 when the two strings are equal.
int TokenDiffers(const char* a, const char* b) { return std::strcmp(a, b); }

// Copies a token of at most capacity - 1 characters; a longer one breaks the
// limits of the format.
void StoreName(TextCursor& c, const Token& token, char* out, size_t capacity) {
  const size_t length = std::strlen(token);
  if (length >= capacity) {
    c.overLimit = true;
    return;
  }
  std::memcpy(out, token, length + 1);
}

// Reads one line of names, from first (a token already read) on, up to the
// empty token at the line end.
template <size_t kLength>
void ReadNames(TextCursor& c, Token& first, char (*names)[kLength],
               uint32_t capacity, uint32_t* count) {
  for (Token* token = &first; (*token)[0] != '\0' && !c.overLimit;) {
    if (*count == capacity) {
      c.overLimit = true;
      return;
    }
    StoreName(c, *token, names[*count], kLength);
    ++*count;
    NextToken(c, *token);
  }
}

// The index of the last name of the list equal to text, or -1.
template <size_t kLength>
int32_t FindName(const char (*names)[kLength], uint32_t count,
                 const char* text) {
  int32_t found = -1;
  for (uint32_t i = 0; i < count; ++i)
    if (TokenDiffers(names[i], text) == 0) found = static_cast<int32_t>(i);
  return found;
}

// Fills the work area from the text; sets directoryVersion and
// defaultModeKey. Returns the number of entries, or -1 when the text has no
// "//" or breaks the limits of the format.
int32_t ReadDirectory(DirectoryWork* work, ByteReader& text, CmInstance* cm) {
  TextCursor c{&text, 0, false};
  Token token;

  // Preamble: up to and past the first "//".
  for (;;) {
    const uint8_t b = Peek(c);
    if (IsTextEnd(b)) return -1;
    if (b == '/' && Peek(c, 1) == '/') break;
    ++c.position;
  }
  c.position += 2;

  // Version: a number only when the first byte from there is '3' or above
  // (compared unsigned, so bytes from 0x80 on count too).
  if (Peek(c) >= '3') {
    NextToken(c, token);
    cm->directoryVersion = static_cast<int16_t>(TokenNumber(token));
  } else {
    cm->directoryVersion = 200;
  }
  NextLine(c);  // rest of the version line
  NextLine(c);  // heading
  if (c.overLimit) return -1;

  // Entry lines, up to a line whose first token begins with '/', or up to
  // an entry whose column 9 begins with '/'. A text that ends here reads
  // empty entries until the limit breaks.
  uint32_t count = 0;
  for (;;) {
    NextToken(c, token);
    if (c.overLimit) return -1;
    if (token[0] == '/') break;
    if (count == kMaxEntries) return -1;
    DirEntry& e = work->entries[count++];
    e.colourResource = static_cast<uint32_t>(TokenNumber(token));
    NextToken(c, token);
    e.halftoneResource = static_cast<uint32_t>(TokenNumber(token));
    if (e.halftoneResource == 0) e.halftoneResource = CMHT_NO_RESOURCE;
    NextToken(c, token);
    StoreName(c, token, e.group.text, sizeof e.group.text);
    NextToken(c, token);
    StoreName(c, token, e.classKey.text, kLongNameLength + 1);
    NextToken(c, token);
    e.xResolution = static_cast<uint32_t>(TokenNumber(token));
    NextToken(c, token);
    e.yResolution = static_cast<uint32_t>(TokenNumber(token));
    NextToken(c, token);
    StoreName(c, token, e.mode.text, sizeof e.mode.text);
    NextToken(c, token);
    e.tableKey = static_cast<uint32_t>(TokenNumber(token));
    NextToken(c, token);
    e.halftoneMode = static_cast<uint32_t>(TokenNumber(token));
    NextLine(c);
    if (c.overLimit) return -1;
    if (token[0] == '/') break;
  }
  NextLine(c);

  // Name list 1.
  NextToken(c, token);
  ReadNames(c, token, work->groups, kMaxShortNames, &work->groupCount);
  NextLine(c);
  // Name list 2: a base number first, unless the first token begins with
  // 'P' (then it is the first name and the base is 0).
  NextToken(c, token);
  if (token[0] != 'P') {
    work->classBase = static_cast<uint32_t>(TokenNumber(token));
    NextToken(c, token);
  }
  ReadNames(c, token, work->classes, kMaxLongNames, &work->classCount);
  NextLine(c);
  // Name list 3.
  NextToken(c, token);
  ReadNames(c, token, work->modes, kMaxShortNames, &work->modeCount);
  NextLine(c);
  if (c.overLimit) return -1;

  // Closing token: the default mode key, by its name in list 3.
  NextToken(c, token);
  if (c.overLimit) return -1;
  if (!(token[0] == 'C' && token[1] == 'A')) {
    const int32_t mode = FindName(work->modes, work->modeCount, token);
    if (mode >= 0) cm->defaultModeKey = static_cast<uint16_t>(mode);
  }

  // Names to indices; a name in no list gets 0 (without the base).
  for (uint32_t i = 0; i < count; ++i) {
    DirEntry& e = work->entries[i];
    const int32_t group =
        FindName(work->groups, work->groupCount, e.group.text);
    e.group.index = group < 0 ? 0 : static_cast<uint32_t>(group);
    const int32_t klass =
        FindName(work->classes, work->classCount, e.classKey.text);
    e.classKey.index =
        klass < 0 ? 0 : static_cast<uint32_t>(klass) + work->classBase;
    const int32_t mode = FindName(work->modes, work->modeCount, e.mode.text);
    e.mode.index = mode < 0 ? 0 : static_cast<uint32_t>(mode);
  }
  return static_cast<int32_t>(count);
}

bool Fits(const DirEntry& e, const CmInstance& cm) {
  const uint32_t modeKey =
      static_cast<uint32_t>(static_cast<int32_t>(cm.modeKey));
  if (e.group.index != cm.print.group ||
      e.classKey.index != cm.adjust.classKey ||
      e.xResolution != cm.print.xResolution ||
      e.yResolution != cm.print.yResolution || e.mode.index != modeKey ||
      e.tableKey != cm.adjust.tableKey)
    return false;
  return cm.directoryVersion < 300 || e.halftoneMode == cm.print.halftoneMode;
}

}  // namespace

int32_t TokenNumber(const char* token) noexcept {
  // Unsigned arithmetic: the value wraps at 32 bits.
  uint32_t value = 0;
  bool negative = false;
  for (const char* p = token; *p != '\0'; ++p) {
    if (*p == '-') {
      negative = true;
      continue;
    }
    const int32_t digit =
        static_cast<int32_t>(static_cast<signed char>(*p)) - '0';
    value = value * 10u + static_cast<uint32_t>(digit);
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t SelectColourResource(CmInstance* cm, ByteReader& directory) noexcept {
  auto* work =
      static_cast<DirectoryWork*>(AllocBlock(sizeof(DirectoryWork), true));
  if (work == nullptr) return -1;
  const int32_t count = ReadDirectory(work, directory, cm);
  if (count < 0) {
    FreeBlock(work);
    return 0;
  }

  // Column 9 counts from version 300 on, the default mode key only above.
  if (cm->print.pixelFormat == 0)
    cm->modeKey = cm->directoryVersion > 300
                      ? static_cast<int16_t>(cm->defaultModeKey)
                      : int16_t{0};

  // The last fitting entry wins. One whose resource number reads negative
  // fits nothing: such a number cannot be told from the failure -1.
  const DirEntry* chosen = nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (Fits(work->entries[i], *cm)) chosen = &work->entries[i];
  int32_t result = 0;
  if (chosen != nullptr && static_cast<int32_t>(chosen->colourResource) >= 0) {
    cm->colourResource = chosen->colourResource;
    cm->halftoneResource = chosen->halftoneResource;
    result = static_cast<int32_t>(chosen->colourResource);
  }
  FreeBlock(work);
  return result;
}

}  // namespace cmht
