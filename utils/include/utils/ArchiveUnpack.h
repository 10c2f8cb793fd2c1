// Unpacking a downloaded zip archive (an AR gift, a subtitle template, a live-effect package) safely: entries that
// would land outside the folder (absolute names, drive or stream colons, ".." parts, links) are
// skipped; an archive of too many entries, or one that unpacks to too many bytes, is refused whole.
// The entries are written into a fresh temporary folder beside the target first. UnpackZipArchive
// then lets it take the target's place in one rename (for an AR gift's folder, which holds nothing
// but the gift): a reader never sees a half-unpacked folder, and two processes that unpack the same
// archive at once each place a whole copy (the last one stays). The package unpackings below move
// its files into the package's own folder one by one instead, and replace nothing else.
// Threads: any thread, many at once (also on the same archive and target).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace utils {

// Caps on what one AR gift archive may unpack to; an archive beyond either is refused whole. A gift
// is its config.json and one effect package of a few megabytes: the caps sit far above any real
// gift, and far below what would fill the user's disk or folder (a zip of a few hundred kilobytes
// inflates to hundreds of megabytes; one of empty entries holds tens of thousands).
constexpr uint64_t kGiftMaxUnpackedBytes = uint64_t{128} << 20;
constexpr uint64_t kGiftMaxArchiveEntries = 256;

// Caps on one animation package (a subtitle template or a live-effect package): its config.json, a
// few Flash files and pictures.
constexpr uint64_t kPackageMaxUnpackedBytes = uint64_t{64} << 20;
constexpr uint64_t kPackageMaxArchiveEntries = 512;

struct UnpackResult {
  enum Status {
    kUnpacked,        // placed at the target (maybe with skipped entries)
    kCannotOpen,      // not a zip archive, or the temporary folder could not be made
    kTooManyEntries,  // refused whole: nothing written
    kTooLarge,        // refused whole: nothing written
    kStopped,         // the stop flag was raised: nothing placed
    kCannotPlace,     // unpacked, but the temporary folder could not take the target's place
  };
  Status status = kCannotOpen;
  std::vector<std::string> written;  // files written, relative to the target ('/'), in archive order
  std::vector<std::string> refused;  // entries that would leave the folder: skipped
  std::vector<std::string> failed;   // entries that could not be read or written whole: skipped
};

// Unpacks the archive at `archive` so that `folder` (its parent must exist) holds its entries,
// relative paths kept. Whatever `folder` held before is replaced only when the unpacking succeeded
// (kUnpacked); on every other outcome `folder` is as it was and nothing of this call is left on
// disk. Files are made with mode 0644, folders with 0700. A raised `stop` (optional) ends early.
UnpackResult UnpackZipArchive(const std::string& archive, const std::string& folder, uint64_t maxBytes,
                              uint64_t maxEntries, const std::atomic<bool>* stop);

// For an archive whose entries carry their own folder (a subtitle template "name/..."): `base`
// (which must exist) is the folder they land below, and only the archive's folder `topFolder` (a
// plain folder name, see IsPlainFolderName) is placed there; every other entry is refused. Its
// files are written into base/topFolder (made when missing), each taking the place of a regular
// file of its name, and nothing else there is replaced or removed: an entry whose place holds a
// folder or a link is skipped (failed). An archive without that folder, or a base/topFolder that is
// no real folder (a link, a file), is kCannotPlace. On any outcome nothing of this call is left
// below base but the files placed, and nothing is ever written outside base/topFolder. Written
// names keep the archive's "topFolder/" in front.
UnpackResult UnpackZipArchiveBelow(const std::string& archive, const std::string& base, const std::string& topFolder,
                                   uint64_t maxBytes, uint64_t maxEntries, const std::atomic<bool>* stop);

// The same placing for an archive whose entries are relative to the package's own folder (a
// live-effect package): all of them land in base/folderName, file by file, as above. Written names
// are relative to base/folderName.
UnpackResult UnpackZipArchiveInto(const std::string& archive, const std::string& base, const std::string& folderName,
                                  uint64_t maxBytes, uint64_t maxEntries, const std::atomic<bool>* stop);

// A name that can only be one folder of its own in the folder it is put in: not empty, no slash or
// backslash, and not hidden (no leading dot: not "." or "..", nor an unpacking's temporary).
bool IsPlainFolderName(const std::string& name);

// True when the file at path opens as a zip archive with at least one entry.
bool ZipArchiveOpens(const std::string& path);

}  // namespace utils
