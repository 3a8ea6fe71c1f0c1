/*
 * Checks how the embedded page is answered: whether gzip may be used, whether the browser already
 * holds the body, and what is then sent. The two header parsers are tried alone first, then
 * AnswerPage is driven as a first load and as a reload that hands back the tag it was given.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "console/web/page.h"
#include "console/web/page_answer.h"

namespace console::web {
namespace {

std::string Gunzipped(std::string_view bytes) {
  z_stream stream{};
  // 15 is zlib's largest window, and adding 16 makes it expect a gzip wrapper instead of a zlib
  // one.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  // The spare byte lets a body one byte too long unpack fully and fail the comparison, not pass as
  // a cut copy.
  std::string out(kPageSize + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

// A quality of zero refuses a coding, however many decimals it has, and gzip's own entry outweighs
// the star: "gzip; q=0.000, *" gives false.
TEST(WebPageAnswer, GzipOnlyWhereAccepted) {
  struct Case {
    const char* header;
    bool gzip;
  } cases[] = {
      {"", false},
      {"gzip, deflate, br", true},
      {"br;q=1.0, GZIP;q=0.5", true},
      {"deflate", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000, *", false},
      {"*", true},
      {"*;q=0", false},
      {"identity, x-gzip", true},
      {"gzipped", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(AcceptsGzip(c.header), c.gzip);
  }
}

// Tags match whole and with their quotes, in a list or alone; a leading W/ makes no difference,
// and a star names any tag.
TEST(WebPageAnswer, TagsNamed) {
  struct Case {
    const char* header;
    bool named;
  } cases[] = {
      {"", false}, {"\"abc\"", true},   {"W/\"abc\"", true}, {"\"x\", \"abc\"", true},
      {"*", true}, {"\"abcd\"", false}, {"abc", false},      {"\"x\" ,  W/\"abc\" ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(NamesTag(c.header, "\"abc\""), c.named);
  }
}

TEST(WebPageAnswer, CompressedPageIsThePageAndReloadsGetNothing) {
  std::string_view page(reinterpret_cast<const char*>(kPage), kPageSize);
  auto plain = AnswerPage("", "");
  EXPECT_FALSE(plain.compressed);
  EXPECT_FALSE(plain.unchanged);
  EXPECT_EQ(plain.body, page);

  auto gzip = AnswerPage("gzip", "");
  ASSERT_TRUE(gzip.compressed);
  EXPECT_LT(gzip.body.size(), page.size() / 2);
  EXPECT_EQ(Gunzipped(gzip.body), page);
  EXPECT_NE(gzip.tag, plain.tag);

  auto reload = AnswerPage("gzip", gzip.tag);
  EXPECT_TRUE(reload.unchanged);
  EXPECT_TRUE(reload.body.empty());
  EXPECT_EQ(reload.tag, gzip.tag);
  // The other form's tag names a different body: it is sent whole.
  EXPECT_FALSE(AnswerPage("", gzip.tag).unchanged);
  EXPECT_TRUE(AnswerPage("", plain.tag).unchanged);
}

}  // namespace
}  // namespace console::web
