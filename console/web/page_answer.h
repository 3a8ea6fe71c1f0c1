#pragma once

#include <string>
#include <string_view>

// The page as the server sends it: gzip-compressed for a browser that accepts
// it, plain for one that does not, with a tag made from its content, so that a
// reload only asks whether it changed.
namespace console::web {

struct PageAnswer {
  bool unchanged = false;   // 304: the browser's copy is this page
  bool compressed = false;  // the body is gzip
  std::string_view body;    // empty when unchanged
  std::string tag;          // the ETag of what was chosen, quoted
};

// The answer to a request for the page with these Accept-Encoding and
// If-None-Match headers. The compressed page is made once, at the first request.
PageAnswer AnswerPage(std::string_view acceptEncoding, std::string_view ifNoneMatch);

// Whether an Accept-Encoding header takes gzip.
bool AcceptsGzip(std::string_view acceptEncoding);

// Whether an If-None-Match header names `tag` (or every tag, with "*").
bool NamesTag(std::string_view ifNoneMatch, std::string_view tag);

}  // namespace console::web
