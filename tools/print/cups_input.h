// CUPS raster streams, read through libcups' raster API: every page, with
// the resolution and colour space its header gives. Pages come one after
// the other; each page's rows are read as the page is printed.
#ifndef CMHT_TOOLS_PRINT_CUPS_INPUT_H
#define CMHT_TOOLS_PRINT_CUPS_INPUT_H

#include <memory>
#include <string>

#include "print/row_source.h"

namespace cmht::print {

class CupsRasterStream {
 public:
  // Reads from fd (not closed here); name is used in messages.
  CupsRasterStream(int fd, std::string name);
  ~CupsRasterStream();
  CupsRasterStream(const CupsRasterStream&) = delete;
  CupsRasterStream& operator=(const CupsRasterStream&) = delete;

  // Moves to the next page (skipping what is left of the current one) and
  // returns it, or nullptr at the end of the stream. The page is valid until
  // the next call. Throws PrintError on a header the pipeline cannot print
  // (colour space, bit depth, order, sizes), naming the stream and page.
  RowSource* NextPage();

  // True once a page's header was refused or its rows could not be read:
  // where the next page begins is unknown, and NextPage gives nullptr. A
  // page that fails for any other reason leaves the stream whole, and the
  // next NextPage skips what is left of it.
  bool Broken() const;

  int PageNumber() const { return page_number_; }  // 1-based
  const std::string& Name() const { return name_; }

 private:
  class Page;
  struct State;
  std::string name_;
  std::unique_ptr<State> state_;
  std::unique_ptr<Page> page_;
  int page_number_ = 0;
};

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_CUPS_INPUT_H
