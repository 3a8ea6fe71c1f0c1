#include "console/web/page_answer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "console/web/page.h"

namespace console::web {
namespace {

// zlib's window bits, plus 16: a gzip header and trailer around the deflate stream.
constexpr int kGzipWindow = 15 + 16;
constexpr int kMemoryLevel = 9;

struct PageForms {
  std::string_view plain;
  std::string compressed;  // empty if compressing failed: the plain page goes out
  std::string plainTag;
  std::string compressedTag;
};

std::string Compressed(std::string_view text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return done ? out : std::string{};
}

const PageForms& Forms() {
  static const PageForms forms = [] {
    PageForms made;
    made.plain = {reinterpret_cast<const char*>(kPage), kPageSize};
    made.compressed = Compressed(made.plain);
    // The page's checksum and length name its content.
    auto sum = crc32(0, kPage, static_cast<uInt>(kPageSize));
    char name[32];
    std::snprintf(name, sizeof name, "%08lx-%zx", sum, kPageSize);
    made.plainTag = "\"" + std::string(name) + "\"";
    made.compressedTag = "\"" + std::string(name) + "-gzip\"";
    return made;
  }();
  return forms;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameText(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Calls `each` with every item of a comma-separated header list, trimmed.
template <typename Each>
void ForEachItem(std::string_view list, Each each) {
  while (true) {
    auto comma = list.find(',');
    auto item = Trimmed(list.substr(0, comma));
    if (!item.empty()) each(item);
    if (comma == std::string_view::npos) return;
    list.remove_prefix(comma + 1);
  }
}

// Whether an item's parameters give its coding a weight of zero.
bool Refused(std::string_view parameters) {
  bool refused = false;
  while (!parameters.empty()) {
    auto semicolon = parameters.find(';');
    auto parameter = Trimmed(parameters.substr(0, semicolon));
    if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') &&
        parameter[1] == '=') {
      auto value = Trimmed(parameter.substr(2));
      // "0", "0.", "0.0" up to "0.000" refuse; anything else is a weight above zero.
      refused = !value.empty() && value.find_first_not_of("0.") == std::string_view::npos &&
                value.front() == '0';
    }
    if (semicolon == std::string_view::npos) break;
    parameters.remove_prefix(semicolon + 1);
  }
  return refused;
}

}  // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
  // gzip named decides; else "*" stands for every coding not named.
  std::optional<bool> named, any;
  ForEachItem(acceptEncoding, [&](std::string_view item) {
    auto semicolon = item.find(';');
    auto coding = Trimmed(item.substr(0, semicolon));
    bool accepted = !Refused(semicolon == std::string_view::npos ? std::string_view{}
                                                                 : item.substr(semicolon + 1));
    if (SameText(coding, "gzip") || SameText(coding, "x-gzip"))
      named = named.value_or(false) || accepted;
    else if (coding == "*")
      any = accepted;
  });
  return named.value_or(any.value_or(false));
}

bool NamesTag(std::string_view ifNoneMatch, std::string_view tag) {
  bool found = false;
  ForEachItem(ifNoneMatch, [&](std::string_view item) {
    // A weak tag matches as well: the question is only whether the page changed.
    if (item.starts_with("W/")) item.remove_prefix(2);
    found = found || item == "*" || item == tag;
  });
  return found;
}

PageAnswer AnswerPage(std::string_view acceptEncoding, std::string_view ifNoneMatch) {
  const PageForms& forms = Forms();
  PageAnswer answer;
  answer.compressed = !forms.compressed.empty() && AcceptsGzip(acceptEncoding);
  answer.tag = answer.compressed ? forms.compressedTag : forms.plainTag;
  answer.unchanged = NamesTag(ifNoneMatch, answer.tag);
  if (!answer.unchanged) answer.body = answer.compressed ? forms.compressed : forms.plain;
  return answer;
}

}  // namespace console::web
