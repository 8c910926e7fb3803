// X bookmark-page parsing against a raw simdjson parse of the same 5 MB response, measured in the
// same run; the ratio of the two (printed at the end) is the figure we track.

#include "ImportKit/XBookmark.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Growth stops at the first entry that takes the body past this size. The response therefore ends
// up larger by less than one entry plus the closing cursor, and the byte count printed by main is
// the real one.
constexpr std::size_t targetBytes = 5 * 1024 * 1024;

// Entry shapes of a captured bookmark timeline: a photo post by a user with "core" names, a
// visibility-wrapped video post by a user with only "legacy" names, a GIF without text, a quote of
// a photo post, a deleted post and an advertised one. "#" stands for a post ID.
const char* const shapes[] = {
    R"({"entryId":"tweet-#","sortIndex":"#","content":{"entryType":"TimelineTimelineItem","__typename":"TimelineTimelineItem","itemContent":{"itemType":"TimelineTweet","__typename":"TimelineTweet","tweet_results":{"result":{"__typename":"Tweet","rest_id":"#","core":{"user_results":{"result":{"__typename":"User","rest_id":"1420011223344556677","avatar":{"image_url":"https://pbs.twimg.com/profile_images/1700000000000000001/mira_normal.jpg"},"core":{"created_at":"Tue Mar 03 10:00:00 +0000 2015","name":"Mira Castellanos","screen_name":"miracast"},"legacy":{"followers_count":1204,"description":""}}}},"legacy":{"id_str":"#","created_at":"Thu Apr 18 09:15:00 +0000 2024","full_text":"Two layouts for the pricing page &amp; the &lt;Card&gt; component.\nWhich reads better? https://t.co/Ph0t01111","display_text_range":[0,86],"entities":{"media":[{"id_str":"1781020300000000001","type":"photo","media_url_https":"https://pbs.twimg.com/media/GLp1aaaXkAA.jpg"}]},"extended_entities":{"media":[{"id_str":"1781020300000000001","media_key":"3_1781020300000000001","type":"photo","media_url_https":"https://pbs.twimg.com/media/GLp1aaaXkAA.jpg","url":"https://t.co/Ph0t01111","original_info":{"width":1600,"height":1200}},{"id_str":"1781020300000000002","type":"photo","media_url_https":"https://pbs.twimg.com/media/GLp1bbbXsAE.jpg","original_info":{"width":1600,"height":1200}}]},"favorite_count":312,"lang":"en"}}},"tweetDisplayType":"Tweet"}}})",
    R"({"entryId":"tweet-#","sortIndex":"#","content":{"entryType":"TimelineTimelineItem","__typename":"TimelineTimelineItem","itemContent":{"itemType":"TimelineTweet","__typename":"TimelineTweet","tweet_results":{"result":{"__typename":"TweetWithVisibilityResults","tweet":{"__typename":"Tweet","rest_id":"#","core":{"user_results":{"result":{"__typename":"User","rest_id":"98765432","legacy":{"name":"Theo Lindqvist","screen_name":"theo_lq","profile_image_url_https":"https://pbs.twimg.com/profile_images/1100000000000000002/theo_normal.jpg","followers_count":88}}}},"legacy":{"id_str":"#","created_at":"Mon Apr 15 18:02:44 +0000 2024","full_text":"Prototype of the new scroll physics https://t.co/V1de0aaaa","extended_entities":{"media":[{"id_str":"1779900100000000009","type":"video","media_url_https":"https://pbs.twimg.com/ext_tw_video_thumb/1779900100000000009/pu/img/thumb.jpg","video_info":{"aspect_ratio":[16,9],"duration_millis":12480,"variants":[{"content_type":"application/x-mpegURL","url":"https://video.twimg.com/ext_tw_video/1779900100000000009/pu/pl/list.m3u8?tag=12"},{"bitrate":256000,"content_type":"video/mp4","url":"https://video.twimg.com/ext_tw_video/1779900100000000009/pu/vid/avc1/480x270/low.mp4?tag=12"},{"bitrate":832000,"content_type":"video/mp4","url":"https://video.twimg.com/ext_tw_video/1779900100000000009/pu/vid/avc1/640x360/mid.mp4?tag=12"},{"bitrate":2176000,"content_type":"video/mp4","url":"https://video.twimg.com/ext_tw_video/1779900100000000009/pu/vid/avc1/1280x720/high.mp4?tag=12"}]}}]}}},"limitedActionResults":{"limited_actions":[]}}},"tweetDisplayType":"Tweet"}}})",
    R"({"entryId":"tweet-#","sortIndex":"#","content":{"entryType":"TimelineTimelineItem","__typename":"TimelineTimelineItem","itemContent":{"itemType":"TimelineTweet","__typename":"TimelineTweet","tweet_results":{"result":{"__typename":"Tweet","rest_id":"#","core":{"user_results":{"result":{"__typename":"User","rest_id":"1555000111222333444","avatar":{"image_url":"https://pbs.twimg.com/profile_images/1600000000000000003/juno_normal.jpg"},"core":{"name":"Juno Park","screen_name":"junopark"},"legacy":{}}}},"legacy":{"id_str":"#","created_at":"Sat Apr 06 23:59:59 +0000 2024","full_text":"","display_text_range":[0,0],"entities":{"media":[{"id_str":"1776655400000000077","type":"animated_gif","media_url_https":"https://pbs.twimg.com/tweet_video_thumb/GKgifAAWcAA.jpg","video_info":{"aspect_ratio":[1,1],"variants":[{"bitrate":0,"content_type":"video/mp4","url":"https://video.twimg.com/tweet_video/GKgifAAWcAA.mp4"}]}}]}}}},"tweetDisplayType":"Tweet"}}})",
    R"({"entryId":"tweet-#","sortIndex":"#","content":{"entryType":"TimelineTimelineItem","__typename":"TimelineTimelineItem","itemContent":{"itemType":"TimelineTweet","__typename":"TimelineTweet","tweet_results":{"result":{"__typename":"Tweet","rest_id":"#","core":{"user_results":{"result":{"__typename":"User","legacy":{"name":"Theo Lindqvist","screen_name":"theo_lq"}}}},"legacy":{"id_str":"#","created_at":"Wed Apr 03 07:30:00 +0000 2024","full_text":"Worth a look","is_quote_status":true},"quoted_status_result":{"result":{"__typename":"TweetWithVisibilityResults","tweet":{"__typename":"Tweet","rest_id":"1770000000000000042","core":{"user_results":{"result":{"__typename":"User","core":{"name":"Mira Castellanos","screen_name":"miracast"}}}},"legacy":{"id_str":"1770000000000000042","full_text":"Moodboard for the spring campaign","extended_entities":{"media":[{"type":"photo","media_url_https":"https://pbs.twimg.com/media/GJmoodAAbAA.jpg"}]}}}}}}},"tweetDisplayType":"Tweet"}}})",
    R"({"entryId":"tweet-#","sortIndex":"#","content":{"entryType":"TimelineTimelineItem","__typename":"TimelineTimelineItem","itemContent":{"itemType":"TimelineTweet","__typename":"TimelineTweet","tweet_results":{"result":{"__typename":"TweetTombstone","tombstone":{"__typename":"TextTombstone","text":{"text":"This Post was deleted by the Post author.","entities":[]}}}}}}})",
    R"({"entryId":"promoted-tweet-#-4f2a","sortIndex":"#","content":{"entryType":"TimelineTimelineItem","__typename":"TimelineTimelineItem","itemContent":{"itemType":"TimelineTweet","__typename":"TimelineTweet","tweet_results":{"result":{"__typename":"Tweet","rest_id":"#","core":{"user_results":{"result":{"core":{"name":"Ad","screen_name":"ad"}}}},"legacy":{"id_str":"#","full_text":"Sponsored"}}},"promotedMetadata":{"advertiser_results":{"result":{"__typename":"User"}}}}}})",
};

// One generated page: the JSON text, and the number of posts a correct parse must return. That
// number is checked against the parser's output on every iteration.
struct Response {
  std::string body;
  std::size_t posts = 0;
};

// Builds the page in four parts: the timeline envelope and a top cursor, then entries cycling
// through the six shapes until the size is reached, then a bottom cursor whose tail closes the
// entries array, the instructions array and every enclosing object.
Response makeResponse() {
  Response response;
  std::string& body = response.body;
  body = R"({"data":{"bookmark_timeline_v2":{"timeline":{"instructions":[{"type":"TimelineAddEntries","entries":[)";
  body += R"({"entryId":"cursor-top-1","content":{"entryType":"TimelineTimelineCursor","value":"top","cursorType":"Top"}})";
  // n counts entries, and IDs fall by one per entry from the starting value. Every entry therefore
  // gets a distinct ID: entry 0 uses the base and entry 7 uses the base minus 7.
  for (std::size_t n = 0; body.size() < targetBytes; ++n) {
    std::string id = std::to_string(1781020304050607081ull - n);
    // Shapes are taken in array order. Entry 6 takes the first shape again, and entry 10 takes the
    // fifth, the deleted post.
    std::string_view shape = shapes[n % std::size(shapes)];
    body += ',';
    // Every '#' in a shape becomes the same ID, so the entry ID, sort index, rest_id and id_str of
    // one entry agree.
    for (char c : shape) {
      if (c == '#')
        body += id;
      else
        body += c;
    }
    // Only the first four shapes count as posts; the parser must drop the deleted and the
    // advertised entries. Reordering the shapes array changes this figure. With six entries per
    // cycle, 12 entries give 8 posts.
    if (n % std::size(shapes) < 4) ++response.posts;
  }
  body += R"(,{"entryId":"cursor-bottom-1","content":{"entryType":"TimelineTimelineCursor","value":"bottom","cursorType":"Bottom"}}]}]}}}})";
  // As a body read from a file or a message arrives: with room for the parser to read past its end.
  body.reserve(body.size() + Json::padding);
  return response;
}

// A function-local static, built on its first call and then shared by all benchmarks. Because main
// calls it first, construction never falls inside a timed loop.
const Response& response() {
  static const Response r = makeResponse();
  return r;
}

// Bytes per second come from iterations times body size. posts is a kIsRate counter, so the
// library divides iterations × posts by the elapsed time, giving posts per second comparable
// across the three benchmarks.
void setCounters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * response().body.size()));
  state.counters["posts"] =
      benchmark::Counter(static_cast<double>(state.iterations() * response().posts), benchmark::Counter::kIsRate);
}

// This is the baseline. The padded copy is made once outside the loop and the parser is reused, so
// only the DOM parse is timed.
void BM_RawSimdjsonParse(benchmark::State& state) {
  simdjson::padded_string padded(response().body);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto document = parser.parse(padded);
    // A failed parse marks the run as skipped, so no time is reported for a parse that did no
    // work.
    if (document.error()) state.SkipWithError("parse failed");
    // DoNotOptimize keeps the parsed document live, so the compiler cannot drop the parse as dead
    // code.
    benchmark::DoNotOptimize(document.value_unsafe());
  }
  setCounters(state);
}

// Our JSON layer alone (the thread's kept parser and a padded copy per document), to tell its share
// of the gap from the walk's.
void BM_JsonDocumentParse(benchmark::State& state) {
  // Timed like the baseline and given the same counters, so the ratio to it isolates this layer's
  // cost.
  for (auto _ : state) {
    auto document = Json::Document::parse(response().body);
    if (!document) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document->root());
  }
  setCounters(state);
}

// The body is parsed in place. Freeing the previous page is the caller's business, not the
// parser's, so it happens outside the timed region.
void BM_XBookmarkParserParsePage(benchmark::State& state) {
  for (auto _ : state) {
    // response() returns the cached page by reference, so each iteration times only the parse
    // itself.
    auto page = XBookmarkParser::parsePage(response().body);
    // Every iteration checks the result. The post count must equal the generated figure, and the
    // bottom cursor must be the final entry's value, so a parser that drops or adds entries cannot
    // post a fast time. break ends the loop at the first mismatch.
    if (!page || page->tweets.size() != response().posts || page->bottomCursor != "bottom") {
      state.SkipWithError("wrong result");
      break;
    }
    benchmark::DoNotOptimize(page->tweets.data());
    // Only the reset is bracketed by the pause and resume. Assigning an empty Page releases the
    // tweets parsed in this iteration.
    state.PauseTiming();
    *page = XBookmarkParser::Page{};
    state.ResumeTiming();
  }
  setCounters(state);
}

// Five turns each, the fastest counting: single runs on a shared machine swing by a tenth.
BENCHMARK(BM_RawSimdjsonParse)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_JsonDocumentParse)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_XBookmarkParserParsePage)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

// Printing the size and post count first also builds the response before any benchmark runs.
// runWithRatios then runs the benchmarks with the command-line arguments and reports both listed
// pairs against BM_RawSimdjsonParse.
int main(int argc, char** argv) {
  std::printf("%zu bytes, %zu posts\n", response().body.size(), response().posts);
  return runWithRatios(argc, argv,
                       {{"Json::Document::parse vs raw simdjson parse", "BM_JsonDocumentParse", "BM_RawSimdjsonParse", 2.0},
                        {"XBookmarkParser::parsePage vs raw simdjson parse", "BM_XBookmarkParserParsePage",
                         "BM_RawSimdjsonParse", 2.0}});
}
