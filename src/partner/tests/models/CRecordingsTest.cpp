// The recordings and snapshots of the data folder without a window: listings newest first and
// only of their kind, deleting a file with its companions but never the recording being written,
// and the tiles' texts, on real files in a temporary data folder whose name holds a dot.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/CRecordings.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder tree and a CRecordings of its own, so selection, recording path and
// listed videos never carry over from one test to the next.
class CRecordingsTest : public ::testing::Test {
 protected:
  // Makes only the data folder. Records and its subfolders are left out on purpose: the first
  // listing is asked of a videos folder that does not exist yet.
  void SetUp() override { fs::create_directories(data_); }
  std::wstring Data() const { return Utf8ToWide(data_); }
  // Makes the folder first, because an ofstream creates a file but no folders. The returned path
  // is joined with a forward slash, the form the listings are compared with.
  std::wstring Put(const std::wstring& folder, const std::wstring& name) {
    fs::create_directories(WideToUtf8(folder));
    const std::wstring path = folder + L"/" + name;
    WriteText(path, "x");
    return path;
  }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before the next check looks at it.
  static void WriteText(const std::wstring& path, const std::string& text) {
    std::ofstream(WideToUtf8(path), std::ios::binary) << text;
  }
  static bool Exists(const std::wstring& path) { return fs::exists(WideToUtf8(path)); }

  // The order of these three members matters: data_ is built from root_, and records_ is built
  // from Data(), which reads data_. Members are initialised in the order they are declared.
  TempFolder root_;
  const std::string data_ = root_ / "john.doe/data";
  CRecordings records_{Data()};
};

TEST_F(CRecordingsTest, ListingsComeNewestFirstAndOnlyOfTheirKind) {
  const std::wstring videos = records_.VideosFolder();
  EXPECT_EQ(videos, Data() + L"/Records/Videos");
  EXPECT_TRUE(records_.ListVideos(videos).empty()) << "a missing folder lists nothing";
  // Written in the order 02, 01, 03. Newest by writing time would give 03, 01, 02, so the expected
  // 03, 02, 01 can only come from the names.
  for (const wchar_t* name : {L"20250102100000000", L"20250101100000000", L"20250103100000000"}) {
    Put(videos, name + std::wstring(L".flv"));
    Put(videos, name + std::wstring(L".jpg"));
    Put(videos, name + std::wstring(L"-bmp.jpg"));
  }
  Put(videos, L"notes.txt");
  Put(videos, L"20250104100000000.FLV");  // the extension counts as written
  EXPECT_EQ(records_.ListVideos(videos),
            (std::vector<std::wstring>{videos + L"/20250103100000000.flv", videos + L"/20250102100000000.flv",
                                       videos + L"/20250101100000000.flv"}));

  for (bool portrait : {true, false}) {
    const std::wstring snapshots = records_.SnapshotFolder(portrait);
    EXPECT_EQ(snapshots, Data() + (portrait ? L"/Records/ImagesV" : L"/Records/ImagesH"));
    Put(snapshots, L"20250101090000000.jpg");
    Put(snapshots, L"20250102090000000.jpg");
    // The thumbnail has the same .jpg extension as a snapshot; only its "-bmp" ending keeps it out
    // of the listing.
    Put(snapshots, L"20250102090000000-bmp.jpg");
    EXPECT_EQ(records_.ListPictures(snapshots), (std::vector<std::wstring>{snapshots + L"/20250102090000000.jpg",
                                                                           snapshots + L"/20250101090000000.jpg"}));
  }
}

TEST_F(CRecordingsTest, AVideoIsListedOnceWhateverItsCase) {
  // No such file is ever written: AddVideo and IsVideoListed go by the path's text alone.
  const std::wstring video = records_.VideosFolder() + L"/a.flv";
  EXPECT_TRUE(records_.AddVideo(video));
  EXPECT_TRUE(records_.IsVideoListed(records_.VideosFolder() + L"/A.FLV"));
  EXPECT_FALSE(records_.AddVideo(records_.VideosFolder() + L"/A.FLV"));
  EXPECT_EQ(records_.Videos().size(), 1u);
}

TEST_F(CRecordingsTest, DeletingTakesTheCompanionsButNeverTheRecordingBeingWritten) {
  const std::wstring videos = records_.VideosFolder(), snapshots = records_.SnapshotFolder(false);
  const std::wstring video = Put(videos, L"1.flv"), cover = Put(videos, L"1.jpg"), thumb = Put(videos, L"1-bmp.jpg");
  const std::wstring other = Put(videos, L"2.flv"), otherCover = Put(videos, L"2.jpg");
  const std::wstring snapshot = Put(snapshots, L"3.jpg"), snapshotThumb = Put(snapshots, L"3-bmp.jpg");
  // Same base name as the video but in the snapshots' folder. Companions are looked for beside the
  // deleted file only, so this one has to survive.
  const std::wstring sameName = Put(snapshots, L"1.jpg");

  EXPECT_EQ(records_.DeleteSelected(), CRecordings::DeleteResult::kNothingSelected);
  // The path being recorded is also the selected one, so the deletion is refused before the video,
  // its cover or its thumbnail is touched.
  records_.SetRecordingPath(video);
  records_.Select(video);
  EXPECT_EQ(records_.DeleteSelected(), CRecordings::DeleteResult::kRecording);
  EXPECT_TRUE(Exists(video) && Exists(cover) && Exists(thumb));
  // Ending the recording lifts the refusal and turns its path into the last video's. The selection
  // made before is kept, so the next deletion needs no new Select.
  records_.EndRecording();
  EXPECT_EQ(records_.LastVideoPath(), video);
  EXPECT_EQ(records_.DeleteSelected(), CRecordings::DeleteResult::kDeleted);
  EXPECT_FALSE(Exists(video) || Exists(cover) || Exists(thumb));
  EXPECT_TRUE(Exists(other) && Exists(otherCover) && Exists(sameName));

  records_.Select(snapshot);
  EXPECT_TRUE(records_.SelectedExists());
  EXPECT_EQ(records_.DeleteSelected(), CRecordings::DeleteResult::kDeleted);
  EXPECT_FALSE(Exists(snapshot) || Exists(snapshotThumb));
  // The selection still names the deleted path. That is why the second deletion answers kDeleted
  // and not kNothingSelected.
  EXPECT_FALSE(records_.SelectedExists());
  EXPECT_EQ(records_.DeleteSelected(), CRecordings::DeleteResult::kDeleted) << "a file already gone";
}

TEST_F(CRecordingsTest, PathsSplitOnTheFileNamesLastDotOnly) {
  struct Case {
    const wchar_t* path;
    const wchar_t* base;
    const wchar_t* ext;
    const wchar_t* name;
  };
  // In the second row the path's last dot belongs to the folder john.doe; a split there would give
  // the base "/home/john". The search for the dot has to stay within the file name.
  const Case cases[] = {
      {L"/home/john.doe/Records/Videos/1.flv", L"/home/john.doe/Records/Videos/1", L"flv", L"1.flv"},
      {L"/home/john.doe/Records/Videos/1", L"/home/john.doe/Records/Videos/1", L"", L"1"},
      {L"/a/b.c.jpg", L"/a/b.c", L"jpg", L"b.c.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CRecordings::BaseOf(c.path), c.base);
    EXPECT_EQ(CRecordings::ExtOf(c.path), c.ext);
    EXPECT_EQ(CRecordings::NameOf(c.path), c.name);
  }
  EXPECT_EQ(CRecordings::ThumbnailOf(L"/home/john.doe/1.flv"), L"/home/john.doe/1-bmp.jpg");
  EXPECT_EQ(CRecordings::CoverOf(L"/home/john.doe/1.flv"), L"/home/john.doe/1.jpg");
}

// The creation time shows in UTC+8: the texts are held to the file's own birth time shifted by
// eight hours.
TEST_F(CRecordingsTest, TileTextsShowTheCreationTimeInUtcPlusEightAndTheLengthInHours) {
  const std::wstring file = Put(Data(), L"20250101100000000.jpg");
  struct statx info {};
  ASSERT_EQ(statx(AT_FDCWD, WideToUtf8(file).c_str(), 0, STATX_BTIME | STATX_CTIME, &info), 0);
  // Not every file system records a birth time. The mask tells whether this one did; otherwise the
  // time of the last status change stands in.
  const time_t born =
      static_cast<time_t>((info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec);
  // Shifting the seconds and then splitting them as UTC keeps the expectation free of the
  // machine's own time zone. The date may move too: 20:30 UTC shows as 04:30 of the next day.
  const time_t shown = born + 8 * 3600;
  std::tm t{};
  ASSERT_NE(gmtime_r(&shown, &t), nullptr);
  char expected[64];
  std::strftime(expected, sizeof(expected), "%Y/%m/%d %H:%M", &t);
  EXPECT_EQ(WideToUtf8(CRecordings::VideoDateText(file)), expected);
  std::strftime(expected, sizeof(expected), "%Y.%m.%d", &t);
  EXPECT_EQ(WideToUtf8(CRecordings::PictureDateText(file)), expected);
  std::strftime(expected, sizeof(expected), "%H:%M", &t);
  EXPECT_EQ(WideToUtf8(CRecordings::PictureTimeText(file)), expected);
  EXPECT_EQ(CRecordings::VideoDateText(Data() + L"/missing.flv"), L"");

  struct Length {
    int64_t microseconds;
    const wchar_t* text;
  };
  // Part seconds are cut off, not rounded: 59999999 microseconds is 59 seconds. 3723 seconds split
  // into 1 hour, 2 minutes and 3 seconds. A negative length reads as zero, and hours run past two
  // digits, as 360000 seconds is 100 hours.
  for (const Length& l :
       {Length{0, L"00:00:00"}, Length{-5, L"00:00:00"}, Length{59999999, L"00:00:59"},
        Length{7200000000LL, L"02:00:00"}, Length{3723000000LL, L"01:02:03"}, Length{360000000000LL, L"100:00:00"}})
    EXPECT_EQ(CRecordings::LengthText(l.microseconds), l.text) << l.microseconds;
}

}  // namespace
