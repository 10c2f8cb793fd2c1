// The recordings and snapshots of the data folder as the device tab lists them: the folders, the
// listings (newest first), the files that have a tile, the recording being written, the file a
// tile's button chose, deleting a file with its companions, and the texts a tile shows. It holds no
// window: the device tab builds and removes the tiles.
//
// Recordings are "{stamp}.flv" in "Records/Videos" beside their cover "{stamp}.jpg" and thumbnail
// "{stamp}-bmp.jpg"; snapshots are "{stamp}.jpg" in "Records/ImagesV" (taken while the output was
// portrait) or "Records/ImagesH". A path's base is the path without the extension of its file name
// (folders may hold dots).
//
// Threads: the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRecordings {
 public:
  // dataFolder: the per-user data folder, without a closing '/'; empty: the per-user data folder
  // of the moment of each call.
  explicit CRecordings(std::wstring dataFolder = {});

  std::wstring DataFolder() const;
  std::wstring VideosFolder() const;
  std::wstring SnapshotFolder(bool portrait) const;
  // The data folder, "Records", the snapshot folder of the orientation and the videos folder, each
  // made when missing.
  void MakeFolders(bool portrait) const;

  // The folder's entries other than "." and ".." as full paths, in the order the listing gives them
  // (file names sorted, so time stamps come oldest first); none for a missing folder.
  const std::vector<std::wstring>& ListEntries(const std::wstring& folder);
  // The folder's recordings (extension exactly "flv"), newest first.
  std::vector<std::wstring> ListVideos(const std::wstring& folder);
  // The folder's snapshots (every entry but the "-bmp.jpg" thumbnails), newest first.
  std::vector<std::wstring> ListPictures(const std::wstring& folder);

  // The files that have a tile. A video is compared without case, so that none gets a second
  // thumbnail run. Adding returns false (and adds nothing) for a file already listed.
  const std::vector<std::wstring>& Videos() const { return m_videos; }
  const std::vector<std::wstring>& Pictures() const { return m_pictures; }
  void ClearVideos() { m_videos.clear(); }
  void ClearPictures() { m_pictures.clear(); }
  bool IsVideoListed(const std::wstring& path) const;
  bool AddVideo(const std::wstring& path);
  bool AddPicture(const std::wstring& path);

  // The recording being written (its file cannot be deleted) and the video whose tile was made last:
  // both become videoPath, until EndRecording clears the first.
  void SetRecordingPath(const std::wstring& videoPath);
  void EndRecording() { m_recordingPath.clear(); }
  const std::wstring& RecordingPath() const { return m_recordingPath; }
  const std::wstring& LastVideoPath() const { return m_lastVideoPath; }

  void Select(const std::wstring& path) { m_selectedPath = path; }
  const std::wstring& SelectedPath() const { return m_selectedPath; }
  bool SelectedExists() const;
  enum class DeleteResult { kDeleted, kRecording, kNothingSelected };
  // The selected file, and with a recording its cover; its thumbnail in both cases. A file already
  // gone counts as deleted. The recording being written is refused.
  DeleteResult DeleteSelected();

  static std::wstring BaseOf(const std::wstring& path);
  // The text after the last dot of the file name; empty without one.
  static std::wstring ExtOf(const std::wstring& path);
  static std::wstring NameOf(const std::wstring& path);
  static std::wstring CoverOf(const std::wstring& videoPath) { return BaseOf(videoPath) + L".jpg"; }
  static std::wstring ThumbnailOf(const std::wstring& path) { return BaseOf(path) + L"-bmp.jpg"; }

  // The file's creation time in UTC+8, the program's home time zone: "2020/05/07 21:15",
  // "2020.05.07" and "21:15"; empty when the file is not found.
  static std::wstring VideoDateText(const std::wstring& path);
  static std::wstring PictureDateText(const std::wstring& path);
  static std::wstring PictureTimeText(const std::wstring& path);
  // A duration in microseconds as "hh:mm:ss" (hours not limited to two digits); a negative one is 0.
  static std::wstring LengthText(int64_t microseconds);

 private:
  std::wstring m_dataFolder;
  std::vector<std::wstring> m_videos;
  std::vector<std::wstring> m_pictures;
  std::vector<std::wstring> m_entries;  // the listing in progress
  std::wstring m_recordingPath;
  std::wstring m_lastVideoPath;
  std::wstring m_selectedPath;
};
