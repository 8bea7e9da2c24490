#include "tesmo_core/clipboard.hpp"
#include "tesmo_core/store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/clipboard_fixture.hpp"

namespace tesmo_core::store {
namespace {

using clipboard::ClipboardCapture;
using clipboard::ClipboardItem;

namespace fixture = clipboard_fixture;

time::Timestamp at(std::int64_t seconds) { return time::Timestamp::create(seconds).value(); }

ClipboardCapture text_capture(std::string content, std::string hash) {
  ClipboardCapture c;
  c.kind = "text";
  c.content = content;
  c.content_hash = std::move(hash);
  c.preview = content.substr(0, std::min<std::size_t>(content.size(), 40));
  if (c.preview.find_first_not_of(" \t\n") == std::string::npos) c.preview = "(blank)";
  c.source_app_id = "org.example.Editor";
  c.source_app_name = "Editor";
  c.byte_size = content.size();
  return c;
}

ClipboardCapture image_capture(std::vector<std::uint8_t> png, std::string hash) {
  ClipboardCapture c;
  c.kind = "image";
  c.byte_size = png.size();
  c.image_png = std::move(png);
  c.content_hash = std::move(hash);
  c.preview = "Image 2x2";
  return c;
}

void expect_error(const Error& error, Error::Kind kind, std::string_view noun = {}) {
  EXPECT_EQ(error.kind(), kind) << error.message();
  if (!noun.empty()) {
    EXPECT_EQ(error.noun(), noun) << error.message();
  }
}

class ClipboardStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store_.emplace(fixture::open_store(dir_.path() / "tesmo.sqlite3")); }

  Store& store() { return *store_; }

  Uuid capture(const ClipboardCapture& c, std::int64_t now) {
    auto stored = store().capture_clipboard(c, at(now));
    EXPECT_TRUE(stored.has_value()) << (stored ? "" : stored.error().message());
    return id_of(c.content_hash);
  }

  Uuid id_of(const std::string& hash) {
    auto all = store().clipboard_items(std::nullopt, std::nullopt, false, 500);
    EXPECT_TRUE(all.has_value());
    for (const auto& item : *all) {
      if (item.content_hash == hash) return item.id;
    }
    ADD_FAILURE() << "no entry with hash " << hash;
    return Uuid();
  }

  std::vector<std::string> listed_hashes(std::optional<std::string_view> query, std::optional<std::string_view> kind,
                                         bool pinned_only = false, std::uint32_t limit = 500) {
    auto items = store().clipboard_items(query, kind, pinned_only, limit);
    EXPECT_TRUE(items.has_value()) << (items ? "" : items.error().message());
    std::vector<std::string> hashes;
    if (items) {
      for (const auto& item : *items) hashes.push_back(item.content_hash);
    }
    return hashes;
  }

  std::size_t count() { return store().clipboard_items(std::nullopt, std::nullopt, false, 500)->size(); }

  fixture::TempDir dir_;
  std::optional<Store> store_;
};

TEST_F(ClipboardStoreTest, CaptureChecksKindMetadataAndSizeInThatOrder) {
  struct Case {
    std::string name;
    ClipboardCapture capture;
    std::optional<Error::Kind> kind;  // nothing: stored
    std::string_view noun;
  };
  auto with = [](ClipboardCapture c, auto change) {
    change(c);
    return c;
  };
  const ClipboardCapture text = text_capture("hello", "h-text");
  const ClipboardCapture image = image_capture({0x89, 'P', 'N', 'G'}, "h-image");
  std::vector<Case> cases = {
      {"plain text", text, std::nullopt, {}},
      {"link", with(text, [](auto& c) { c.kind = "link"; c.content_hash = "h-link"; }), std::nullopt, {}},
      {"image", image, std::nullopt, {}},
      {"exactly 10 MiB", with(text, [](auto& c) { c.byte_size = 10485760; c.content_hash = "h-max"; }), std::nullopt, {}},
      {"one byte over 10 MiB", with(text, [](auto& c) { c.byte_size = 10485761; }), Error::Invalid, "clipboard size"},
      {"largest size", with(text, [](auto& c) { c.byte_size = UINT64_MAX; }), Error::Invalid, "clipboard size"},
      {"capitalised kind", with(text, [](auto& c) { c.kind = "Text"; }), Error::Invalid, "clipboard kind"},
      {"upper-case kind", with(image, [](auto& c) { c.kind = "IMAGE"; }), Error::Invalid, "clipboard kind"},
      {"kind with a space", with(text, [](auto& c) { c.kind = " text"; }), Error::Invalid, "clipboard kind"},
      {"empty kind", with(text, [](auto& c) { c.kind = ""; }), Error::Invalid, "clipboard kind"},
      {"kind all", with(text, [](auto& c) { c.kind = "all"; }), Error::Invalid, "clipboard kind"},
      {"empty preview", with(text, [](auto& c) { c.preview = ""; }), Error::Invalid, "clipboard metadata"},
      {"blank preview", with(text, [](auto& c) { c.preview = " \t\n\u3000\u00a0"; }), Error::Invalid,
       "clipboard metadata"},
      {"blank hash", with(text, [](auto& c) { c.content_hash = "  "; }), Error::Invalid, "clipboard metadata"},
      {"kind before metadata and size",
       with(text, [](auto& c) { c.kind = "Link"; c.preview = " "; c.byte_size = 10485761; }), Error::Invalid,
       "clipboard kind"},
      {"metadata before size", with(text, [](auto& c) { c.preview = " "; c.byte_size = 10485761; }), Error::Invalid,
       "clipboard metadata"},
      {"text without content", with(text, [](auto& c) { c.content.reset(); }), Error::Sqlite, {}},
      {"text with empty content", with(text, [](auto& c) { c.content = ""; }), Error::Sqlite, {}},
      {"text with image bytes", with(text, [](auto& c) { c.image_png = std::vector<std::uint8_t>{1}; }), Error::Sqlite,
       {}},
      {"image without bytes", with(image, [](auto& c) { c.image_png.reset(); }), Error::Sqlite, {}},
      {"image with empty bytes", with(image, [](auto& c) { c.image_png = std::vector<std::uint8_t>{}; }),
       Error::Sqlite, {}},
      {"image with text", with(image, [](auto& c) { c.content = "x"; }), Error::Sqlite, {}},
  };
  std::size_t stored = 0;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardCapture capture = c.capture;
    // Each case gets its own hash so that none of them is taken for a re-capture of an earlier one.
    if (!capture.content_hash.empty() && capture.content_hash.find_first_not_of(' ') != std::string::npos) {
      capture.content_hash = "h-case-" + std::to_string(n++);
    }
    auto result = store().capture_clipboard(capture, at(1000));
    if (!c.kind) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_TRUE(*result);
      ++stored;
    } else {
      ASSERT_FALSE(result.has_value());
      expect_error(result.error(), *c.kind, c.noun);
    }
    EXPECT_EQ(count(), stored);
  }
}

TEST_F(ClipboardStoreTest, EntriesRoundTripWholeIncludingNulBytesAndImages) {
  std::string with_nul("pass\0word", 9);
  ClipboardCapture t = text_capture(with_nul, "h-nul");
  t.preview = "pass";
  t.source_app_id.reset();
  t.source_app_name.reset();
  std::vector<std::uint8_t> png(70000);
  for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<std::uint8_t>(i * 7);
  ClipboardCapture img = image_capture(png, "h-png");
  img.source_app_id = "org.example.Viewer";
  img.source_app_name = "Viewer";
  ASSERT_TRUE(store().capture_clipboard(t, at(100)).value());
  ASSERT_TRUE(store().capture_clipboard(img, at(200)).value());

  auto items = store().clipboard_items(std::nullopt, std::nullopt, false, 10);
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 2u);
  const ClipboardItem& image = (*items)[0];
  EXPECT_EQ(image.kind, "image");
  // A listing tells that an image is there without reading its bytes; the lookup by id reads them.
  EXPECT_TRUE(image.has_image);
  EXPECT_FALSE(image.image_png.has_value());
  auto whole = store().clipboard_item(image.id);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->image_png, png);
  EXPECT_TRUE(whole->has_image);
  EXPECT_FALSE(image.content.has_value());
  EXPECT_EQ(image.byte_size, 70000);
  EXPECT_EQ(image.created_at, 200);
  EXPECT_EQ(image.source_app_name, "Viewer");
  const ClipboardItem& text = (*items)[1];
  EXPECT_EQ(text.content, with_nul);
  EXPECT_FALSE(text.image_png.has_value());
  EXPECT_FALSE(text.has_image);
  EXPECT_FALSE(text.source_app_id.has_value());
  EXPECT_FALSE(text.source_app_name.has_value());
  EXPECT_FALSE(text.pinned);
  EXPECT_EQ(text.id.text().size(), 36u);
  EXPECT_NE(text.id, image.id);

  auto one = store().clipboard_item(image.id);
  ASSERT_TRUE(one.has_value());
  ClipboardItem listed_whole = image;
  listed_whole.image_png = png;
  EXPECT_EQ(*one, listed_whole);
}

TEST_F(ClipboardStoreTest, RecaptureOfTheSameHashOnlyMovesItsTime) {
  ClipboardCapture first = text_capture("same text", "h-same");
  ASSERT_TRUE(store().capture_clipboard(first, at(100)).value());
  Uuid id = id_of("h-same");
  ASSERT_TRUE(store().toggle_clipboard_pin(id, at(150)).has_value());

  ClipboardCapture again = first;
  again.preview = "a different preview";
  again.source_app_id = "org.example.Other";
  again.source_app_name = "Other";
  auto result = store().capture_clipboard(again, at(300));
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);

  auto items = store().clipboard_items(std::nullopt, std::nullopt, false, 10).value();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, id);
  EXPECT_EQ(items[0].created_at, 300);
  EXPECT_TRUE(items[0].pinned);
  EXPECT_EQ(items[0].preview, first.preview);
  EXPECT_EQ(items[0].source_app_name, "Editor");
}

TEST_F(ClipboardStoreTest, ListingClampsItsLimit) {
  fixture::insert_text_rows(dir_.path() / "tesmo.sqlite3", 510, /*first_time=*/1000);
  struct Case {
    std::uint32_t limit;
    std::size_t expected;
  };
  for (auto [limit, expected] : {Case{0, 1}, Case{1, 1}, Case{300, 300}, Case{500, 500}, Case{501, 500},
                                 Case{1000, 500}, Case{UINT32_MAX, 500}}) {
    auto items = store().clipboard_items(std::nullopt, std::nullopt, false, limit);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->size(), expected) << "limit " << limit;
  }
}

TEST_F(ClipboardStoreTest, ListingFiltersByKindTextAndPin) {
  auto link = text_capture("https://example.org/50", "h-link");
  link.kind = "link";
  capture(text_capture("plain abc text", "h-abc"), 100);
  capture(text_capture("price 50% off", "h-percent"), 110);
  capture(text_capture("order 1500 units", "h-1500"), 120);
  capture(text_capture("a-c and nothing else", "h-a-c"), 130);
  capture(text_capture("AbC upper", "h-upper"), 140);
  capture(link, 150);
  auto from_app = text_capture("no digits here", "h-app");
  from_app.source_app_name = "Tool50";
  capture(from_app, 160);
  auto preview_only = text_capture("content without it", "h-preview");
  preview_only.preview = "preview with 50 in it";
  capture(preview_only, 170);
  capture(image_capture({1, 2, 3}, "h-image"), 180);
  Uuid pinned = capture(text_capture("pinned old entry", "h-pinned"), 10);
  ASSERT_TRUE(store().toggle_clipboard_pin(pinned, at(10)).has_value());

  using Hashes = std::vector<std::string>;
  const Hashes everything = {"h-pinned", "h-image",  "h-preview", "h-app", "h-link",
                             "h-upper",  "h-a-c",    "h-1500",    "h-percent", "h-abc"};
  struct Case {
    std::string name;
    std::optional<std::string_view> query;
    std::optional<std::string_view> kind;
    bool pinned_only;
    Hashes expected;
  };
  const std::vector<Case> cases = {
      {"no filter", std::nullopt, std::nullopt, false, everything},
      {"kind all", std::nullopt, "all", false, everything},
      {"unknown kind", std::nullopt, "pictures", false, everything},
      {"kind is case-sensitive", std::nullopt, "Image", false, everything},
      {"only images", std::nullopt, "image", false, {"h-image"}},
      {"only links", std::nullopt, "link", false, {"h-link"}},
      {"only text", std::nullopt, "text", false,
       {"h-pinned", "h-preview", "h-app", "h-upper", "h-a-c", "h-1500", "h-percent", "h-abc"}},
      {"blank query", "  \t", std::nullopt, false, everything},
      {"empty query", "", std::nullopt, false, everything},
      {"percent typed by the person is a wildcard", "50%", std::nullopt, false,
       {"h-preview", "h-app", "h-link", "h-1500", "h-percent"}},
      {"underscore typed by the person is a wildcard", "a_c", std::nullopt, false, {"h-upper", "h-a-c", "h-abc"}},
      {"ASCII case is ignored and the query trimmed", "  ABC ", std::nullopt, false, {"h-upper", "h-abc"}},
      {"query and kind together", "50", "link", false, {"h-link"}},
      {"pinned only", std::nullopt, std::nullopt, true, {"h-pinned"}},
      {"pinned only with a query that misses it", "abc", std::nullopt, true, {}},
      {"image preview is searched", "image 2x2", std::nullopt, false, {"h-image"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed_hashes(c.query, c.kind, c.pinned_only), c.expected);
  }
}

TEST_F(ClipboardStoreTest, OrderIsPinnedThenNewestThenId) {
  // Five entries at one instant: the id decides, ascending.
  for (int i = 0; i < 5; ++i) {
    std::string hash = "h-tie-" + std::to_string(i);
    capture(text_capture("tie " + std::to_string(i), hash), 500);
  }
  capture(text_capture("newest", "h-new"), 600);
  Uuid old_pin = capture(text_capture("old pinned", "h-old-pin"), 1);
  ASSERT_TRUE(store().toggle_clipboard_pin(old_pin, at(1)).has_value());

  auto items = store().clipboard_items(std::nullopt, std::nullopt, false, 500).value();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].content_hash, "h-old-pin");
  EXPECT_EQ(items[1].content_hash, "h-new");
  for (std::size_t i = 2; i + 1 < items.size(); ++i) {
    EXPECT_LT(items[i].id.text(), items[i + 1].id.text());
    EXPECT_EQ(items[i].created_at, 500);
  }
}

TEST_F(ClipboardStoreTest, AStoredIdThatIsNotAUuidFailsTheWholeListing) {
  capture(text_capture("fine", "h-fine"), 100);
  fixture::exec_sql(dir_.path() / "tesmo.sqlite3",
                         "INSERT INTO clipboard_items (id, kind, content, content_hash, preview, byte_size, created_at) "
                         "VALUES ('not-a-uuid', 'text', 'x', 'h-bad', 'x', 1, 50)");
  auto items = store().clipboard_items(std::nullopt, std::nullopt, false, 500);
  ASSERT_FALSE(items.has_value());
  expect_error(items.error(), Error::Invalid, "clipboard id");
}

TEST_F(ClipboardStoreTest, ItemByIdFindsAnEntryWhereverItRanks) {
  Uuid oldest = capture(text_capture("the oldest entry", "h-oldest"), 1);
  // 600 newer entries push it below the first 500 of the list; a search can still show it, and then its image
  // or its text must still be reachable by id.
  fixture::insert_text_rows(dir_.path() / "tesmo.sqlite3", 600, /*first_time=*/1000);
  ASSERT_EQ(store().clipboard_items("oldest", std::nullopt, false, 300).value().size(), 1u);
  auto item = store().clipboard_item(oldest);
  ASSERT_TRUE(item.has_value()) << item.error().message();
  EXPECT_EQ(item->content, "the oldest entry");

  auto missing = store().clipboard_item(Uuid::generate_v4());
  ASSERT_FALSE(missing.has_value());
  expect_error(missing.error(), Error::NotFound, "clipboard item");
  EXPECT_EQ(missing.error().message(), "clipboard item not found");
}

TEST_F(ClipboardStoreTest, TogglingThePinMovesTimeForwardOnly) {
  Uuid id = capture(text_capture("pin me", "h-pin"), 100);
  ASSERT_TRUE(store().toggle_clipboard_pin(id, at(200)).has_value());
  auto pinned = store().clipboard_item(id).value();
  EXPECT_TRUE(pinned.pinned);
  EXPECT_EQ(pinned.created_at, 200);

  ASSERT_TRUE(store().toggle_clipboard_pin(id, at(150)).has_value());
  auto unpinned = store().clipboard_item(id).value();
  EXPECT_FALSE(unpinned.pinned);
  EXPECT_EQ(unpinned.created_at, 200);

  auto unknown = store().toggle_clipboard_pin(Uuid::generate_v4(), at(300));
  ASSERT_FALSE(unknown.has_value());
  expect_error(unknown.error(), Error::NotFound, "clipboard item");
}

TEST_F(ClipboardStoreTest, DeleteAndClear) {
  Uuid a = capture(text_capture("a", "h-a"), 100);
  capture(text_capture("b", "h-b"), 110);
  capture(text_capture("c", "h-c"), 120);
  Uuid p = capture(text_capture("p", "h-p"), 130);
  ASSERT_TRUE(store().toggle_clipboard_pin(p, at(130)).has_value());

  ASSERT_TRUE(store().delete_clipboard(a).has_value());
  auto again = store().delete_clipboard(a);
  ASSERT_FALSE(again.has_value());
  expect_error(again.error(), Error::NotFound, "clipboard item");

  EXPECT_EQ(store().clear_clipboard(/*keep_pinned=*/true).value(), 2u);
  EXPECT_EQ(listed_hashes(std::nullopt, std::nullopt), std::vector<std::string>{"h-p"});
  EXPECT_EQ(store().clear_clipboard(/*keep_pinned=*/true).value(), 0u);
  EXPECT_EQ(store().clear_clipboard(/*keep_pinned=*/false).value(), 1u);
  EXPECT_EQ(count(), 0u);
}

TEST_F(ClipboardStoreTest, PruneByAgeAndCountKeepsPinned) {
  constexpr std::int64_t kDay = 86400;
  const std::int64_t now = 4000 * kDay;
  struct Case {
    std::string name;
    std::uint32_t retention_days;
    std::uint32_t max_items;
    std::vector<std::string> kept;  // unpinned survivors, newest first
    std::uint64_t deleted;
  };
  const std::vector<Case> cases = {
      // Retention 0 counts as one day: exactly one day old stays, one second older goes.
      {"retention 0 is one day", 0, 100, {"h-now", "h-1d"}, 4},
      {"two days", 2, 100, {"h-now", "h-1d", "h-1d1s"}, 3},
      {"retention above the cap is 3650 days", 4000, 100, {"h-now", "h-1d", "h-1d1s", "h-5d", "h-3650d"}, 1},
      {"max 0 keeps the newest unpinned entry", 3650, 0, {"h-now"}, 5},
      {"max 2", 3650, 2, {"h-now", "h-1d"}, 4},
      {"both rules together", 0, 1, {"h-now"}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store().clear_clipboard(false).has_value());
    capture(text_capture("now", "h-now"), now);
    capture(text_capture("one day", "h-1d"), now - kDay);
    capture(text_capture("one day and a second", "h-1d1s"), now - kDay - 1);
    capture(text_capture("five days", "h-5d"), now - 5 * kDay);
    capture(text_capture("ten years", "h-3650d"), now - 3650 * kDay);
    capture(text_capture("ten years and a day", "h-3651d"), now - 3651 * kDay);
    Uuid old_pin = capture(text_capture("old pinned", "h-pin"), 1);
    ASSERT_TRUE(store().toggle_clipboard_pin(old_pin, at(1)).has_value());

    auto deleted = store().prune_clipboard(at(now), c.retention_days, c.max_items);
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message();
    EXPECT_EQ(*deleted, c.deleted);
    std::vector<std::string> expected = {"h-pin"};
    expected.insert(expected.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(listed_hashes(std::nullopt, std::nullopt), expected);
  }
}

TEST_F(ClipboardStoreTest, PruneByCountBreaksTimeTiesById) {
  std::vector<Uuid> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(capture(text_capture("tie " + std::to_string(i), "h-" + std::to_string(i)), 500));
  std::sort(ids.begin(), ids.end(), [](const Uuid& a, const Uuid& b) { return a.text() < b.text(); });
  EXPECT_EQ(store().prune_clipboard(at(600), 30, 2).value(), 2u);
  auto items = store().clipboard_items(std::nullopt, std::nullopt, false, 10).value();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, ids[0]);
  EXPECT_EQ(items[1].id, ids[1]);
}

TEST_F(ClipboardStoreTest, PruneCountIsCappedAt5000) {
  fixture::insert_text_rows(dir_.path() / "tesmo.sqlite3", 5003, /*first_time=*/1000);
  auto deleted = store().prune_clipboard(at(1000 + 5003), 3650, 6000);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(*deleted, 3u);
  EXPECT_EQ(store().clipboard_items("row 3 text", std::nullopt, false, 500).value().size(), 1u);
  EXPECT_TRUE(store().clipboard_items("row 2 text", std::nullopt, false, 500).value().empty());
  EXPECT_TRUE(store().clipboard_items("row 0 text", std::nullopt, false, 500).value().empty());
  EXPECT_EQ(fixture::scalar_sql(dir_.path() / "tesmo.sqlite3", "SELECT count(*) FROM clipboard_items"), 5000);
}

// Image entries are matched from the connection's memory of their preview and source name once it has read them,
// text entries in their rows: the first search (which reads the images' rows), every later one (which answers from
// memory), and one after a new image arrived must all honour the kind and pin filters and the one order.
TEST_F(ClipboardStoreTest, SearchFindsImagesByPreviewAndSourceBesideTexts) {
  auto shot = image_capture({9, 8, 7}, "h-shot");
  shot.source_app_id = "org.example.Shot";
  shot.source_app_name = "Screenshot Tool";
  capture(shot, 100);
  auto plain = image_capture({1, 1}, "h-plain");
  plain.preview = "Image 4x4";
  capture(plain, 110);
  capture(text_capture("a screenshot of the tool", "h-text"), 120);
  Uuid pinned = capture(image_capture({5}, "h-pinned-image"), 90);
  ASSERT_TRUE(store().toggle_clipboard_pin(pinned, at(90)).has_value());

  using Hashes = std::vector<std::string>;
  struct Case {
    std::string name;
    std::string_view query;
    std::optional<std::string_view> kind;
    bool pinned_only;
    Hashes expected;
  };
  const std::vector<Case> cases = {
      {"source name of an image and text content", "screenshot", std::nullopt, false, {"h-text", "h-shot"}},
      {"image previews, pinned first", "image", std::nullopt, false, {"h-pinned-image", "h-plain", "h-shot"}},
      {"wildcards in an image search", "image _x%", std::nullopt, false, {"h-pinned-image", "h-plain", "h-shot"}},
      {"kind narrows a search to images", "screenshot", "image", false, {"h-shot"}},
      {"kind narrows a search to text", "screenshot", "text", false, {"h-text"}},
      {"pin filter on an image search", "image", std::nullopt, true, {"h-pinned-image"}},
      {"no match", "zzqx", std::nullopt, false, {}},
  };
  for (std::string_view pass : {"first", "again"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + " (" + std::string(pass) + ")");
      EXPECT_EQ(listed_hashes(c.query, c.kind, c.pinned_only), c.expected);
    }
  }
  auto later = image_capture({4, 4}, "h-later");
  later.preview = "Image 8x8";
  later.source_app_name = "Screenshot Helper";
  capture(later, 130);
  EXPECT_EQ(listed_hashes("screenshot", std::nullopt, false), (Hashes{"h-later", "h-text", "h-shot"}));
  EXPECT_EQ(listed_hashes("8x8", std::nullopt, false), (Hashes{"h-later"}));
  auto limited = store().clipboard_items("image", std::nullopt, false, 2);
  ASSERT_TRUE(limited.has_value());
  ASSERT_EQ(limited->size(), 2u);
  EXPECT_TRUE((*limited)[1].has_image);
  EXPECT_FALSE((*limited)[1].image_png.has_value());

  // What a search lists of an image is what the listing reads from its row.
  auto found = store().clipboard_items("screenshot tool", "image", false, 10);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 1u);
  auto listed = store().clipboard_items(std::nullopt, "image", false, 10);
  ASSERT_TRUE(listed.has_value());
  auto same = std::find_if(listed->begin(), listed->end(),
                           [](const ClipboardItem& item) { return item.content_hash == "h-shot"; });
  ASSERT_NE(same, listed->end());
  EXPECT_EQ((*found)[0], *same);
  EXPECT_EQ((*found)[0].source_app_id, "org.example.Shot");
  EXPECT_EQ((*found)[0].byte_size, 3);
  EXPECT_EQ((*found)[0].created_at, 100);
}

// The search's text function must answer exactly as LIKE '%query%' does, on the connection's own LIKE: the
// cases where a direct byte search could go wrong (case, restarts after a partial match, the text's ends,
// non-ASCII letters, NUL bytes, wildcards).
TEST_F(ClipboardStoreTest, SearchMatchesTextsAsLikeDoes) {
  auto& db = connection_of(store());
  struct Case {
    std::string_view text;
    std::string_view query;
    bool expected;
  };
  using namespace std::string_view_literals;
  const std::vector<Case> cases = {
      {"Hello World", "world", true},
      {"Hello World", "WORLD", true},
      {"hello", "hello!", false},
      {"aaab", "aab", true},
      {"abAB", "bA", true},
      {"xyz", "z", true},
      {"xyz", "x", true},
      {"xyz", "xyz", true},
      {"zyx", "xyz", false},
      {"@ABC", "@abc", true},
      {"ZZZ", "zzz", true},
      {"Ünïcode", "ünï", false},
      {"Ünïcode", "Ünï", true},
      {"カタカナ テキスト", "テキ", true},
      {"tab\there", "b\th", true},
      {"price 50% off", "50%", true},
      {"price 50 off", "50%", true},
      {"a-c", "A_C", true},
      {"ac", "a_c", false},
      {"visible\0hidden"sv, "hidden", false},
      {"visible\0hidden"sv, "visible", true},
      {"xab", "ab\0cd"sv, true},
      {"abx", "ab\0cd"sv, false},
  };
  auto stmt = db.prepare_uncached("SELECT clipboard_contains(?1, ?2), ?1 LIKE '%' || ?2 || '%'");
  ASSERT_TRUE(stmt.has_value()) << stmt.error().message();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query));
    stmt->reset();
    stmt->bind(1, c.text).bind(2, c.query);
    ASSERT_TRUE(stmt->step_row().has_value());
    EXPECT_EQ(stmt->column_int64(0) != 0, c.expected);
    EXPECT_EQ(stmt->column_int64(0), stmt->column_int64(1));
  }
  stmt->reset();
  stmt->bind_null(1).bind(2, "a");
  ASSERT_TRUE(stmt->step_row().has_value());
  EXPECT_TRUE(stmt->is_null(0));
  EXPECT_TRUE(stmt->is_null(1));
}

// A large capture under a deferral leaves its pages in the journal and says that a fold is due;
// checkpoint_database_file folds them from a connection of its own while the store stays open and writing. Past
// the deferral's bound a commit still folds the journal itself, and afterwards the connection has its own
// automatic checkpoint back.
TEST_F(ClipboardStoreTest, DeferredCheckpointsAreFoldedOutsideTheStoreOrPastTheBound) {
  const auto db_path = dir_.path() / "tesmo.sqlite3";
  auto& db = connection_of(store());
  auto automatic_pages = [&] {
    auto stmt = db.prepare_uncached("PRAGMA wal_autocheckpoint");
    EXPECT_TRUE(stmt.has_value() && stmt->step_row().has_value());
    return stmt->column_int64(0);
  };
  ASSERT_EQ(automatic_pages(), 1000);
  // About 1,100 pages each, past the automatic threshold of 1,000 pages.
  auto image = [](std::string_view mark) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < 4'500'000) bytes.insert(bytes.end(), mark.begin(), mark.end());
    return bytes;
  };
  fixture::checkpoint_truncate(db_path);

  {
    const CheckpointDeferral deferral(store());
    capture(text_capture("a small entry", "h-small"), 100);
    EXPECT_FALSE(deferral.fold_due());
    capture(image_capture(image("FIRST-IMAGE-7c1d"), "h-first"), 110);
    EXPECT_TRUE(deferral.fold_due());
  }
  EXPECT_EQ(automatic_pages(), 1000);
  EXPECT_FALSE(fixture::file_contains(db_path, "FIRST-IMAGE-7c1d"));
  ASSERT_TRUE(checkpoint_database_file(db_path).has_value());
  EXPECT_TRUE(fixture::file_contains(db_path, "FIRST-IMAGE-7c1d"));
  auto first = store().clipboard_item(id_of("h-first"));
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->image_png, image("FIRST-IMAGE-7c1d"));

  {
    const CheckpointDeferral deferral(store(), 1500);
    capture(image_capture(image("SECOND-IMAGE-2b9e"), "h-second"), 120);
    EXPECT_TRUE(deferral.fold_due());
    EXPECT_FALSE(fixture::file_contains(db_path, "SECOND-IMAGE-2b9e"));
    capture(image_capture(image("THIRD-IMAGE-5a0f"), "h-third"), 130);
    EXPECT_FALSE(deferral.fold_due());
  }
  EXPECT_TRUE(fixture::file_contains(db_path, "SECOND-IMAGE-2b9e"));
  EXPECT_TRUE(fixture::file_contains(db_path, "THIRD-IMAGE-5a0f"));
  EXPECT_EQ(automatic_pages(), 1000);

  EXPECT_EQ(checkpoint_database_file(dir_.path() / "missing.sqlite3").error().kind(), Error::Sqlite);
  EXPECT_EQ(checkpoint_database_file("relative.sqlite3").error().kind(), Error::Invalid);
}

// Copied passwords must not survive their deletion in the database file: deleted cells and freed overflow pages
// are overwritten, so once the log is folded back the file holds no trace of them.
TEST_F(ClipboardStoreTest, DeletedContentIsOverwrittenInTheDatabaseFile) {
  const std::string short_secret = "hunter2-SECRET-4f1c9a";
  std::string long_secret;
  while (long_secret.size() < 20000) long_secret += "LONG-SECRET-8d2e7b-";
  Uuid a = capture(text_capture(short_secret, "h-short"), 100);
  Uuid b = capture(text_capture(long_secret, "h-long"), 110);
  capture(text_capture("an ordinary entry that stays", "h-stays"), 120);
  const auto db_path = dir_.path() / "tesmo.sqlite3";
  fixture::checkpoint_truncate(db_path);
  ASSERT_TRUE(fixture::file_contains(db_path, short_secret));
  ASSERT_TRUE(fixture::file_contains(db_path, "LONG-SECRET-8d2e7b-"));

  ASSERT_TRUE(store().delete_clipboard(a).has_value());
  ASSERT_TRUE(store().delete_clipboard(b).has_value());
  fixture::checkpoint_truncate(db_path);
  EXPECT_FALSE(fixture::file_contains(db_path, "hunter2-SECRET"));
  EXPECT_FALSE(fixture::file_contains(db_path, "LONG-SECRET-8d2e7b-"));
  EXPECT_TRUE(fixture::file_contains(db_path, "an ordinary entry that stays"));
}

}  // namespace
}  // namespace tesmo_core::store
