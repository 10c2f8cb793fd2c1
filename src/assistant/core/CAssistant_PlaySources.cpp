// The handlers of the web page's play-source and AR gift requests: pictures and Flash movies are
// fetched into the "Flash" folder before they are shown; AR gifts are played by the assistant, or by
// the desktop application when the assistant's camera is that program's own camera device.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/AssistantPaths.h"
#include "core/CArGiftManager.h"
#include "core/CAssistant.h"
#include "core/CPartner.h"
#include "core/IStreamManager.h"
#include "log.h"
#include "utils/CUrlDownloader.h"
#include "utils/FileNames.h"
#include "utils/utils.h"

namespace {

constexpr size_t kMaxUrlCharacters = 255;
constexpr size_t kLocalPathUnits = sizeof(FlashOperationRecord::local_path) / sizeof(char16_t);

template <typename T>
T Payload(const QueueMessage* message) {
  T record;
  std::memcpy(&record, message->payload, sizeof(record));
  return record;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The path as UTF-16 units; false when it needs more than the record holds with its terminator.
bool ToLocalPath(const std::wstring& path, char16_t (&out)[kLocalPathUnits]) {
  size_t n = 0;
  for (wchar_t c : path) {
    const uint32_t code = static_cast<uint32_t>(c);
    if (code > 0xFFFF) {
      if (n + 2 >= kLocalPathUnits) return false;
      out[n++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      if (n + 1 >= kLocalPathUnits) return false;
      out[n++] = static_cast<char16_t>(code);
    }
  }
  out[n] = u'\0';
  return true;
}

}  // namespace

void CAssistant::OnFlashOperation(const QueueMessage* message) {
  FlashOperationRecord record = Payload<FlashOperationRecord>(message);
  std::wstring url = Utf8ToWide(std::string(record.url, strnlen(record.url, sizeof(record.url))).c_str());
  if (url.size() > kMaxUrlCharacters) url.resize(kMaxUrlCharacters);
  // The cache file keeps the URL's last part as its name; a name the file system would read as
  // another folder (or refuse on another build) is refused here.
  const std::string name = utils::LastPathPart(WideToUtf8(url));
  if (!utils::IsPortableFileName(name)) {
    LOGE("play source url without a plain file name: %s", WideToUtf8(url).c_str());
    return;
  }
  const std::string localPath = assist::DataFolder() + "/Flash/" + name;
  const std::wstring wideLocalPath = Utf8ToWide(localPath);
  // The play source keeps the path in a field of its own; one that does not fit is never fetched.
  char16_t localUnits[kLocalPathUnits] = {};
  if (!ToLocalPath(wideLocalPath, localUnits)) {
    LOGE("play source path too long: %s", localPath.c_str());
    return;
  }
  if (!Exists(localPath)) {
    CUrlDownloader downloader;
    if (!downloader.Start(url.c_str(), wideLocalPath.c_str(), Utf8ToWide(name).c_str())) return;
  }
  if (record.is_play == 0) return;
  std::memcpy(record.local_path, localUnits, sizeof(record.local_path));
  streamManager_->AddPlaySource(record);
}

void CAssistant::OnFlashOperationStop(const QueueMessage* message) {
  const PlaySourceKey record = Payload<PlaySourceKey>(message);
  if (streamManager_)
    streamManager_->RemovePlaySource(std::string(record.key, strnlen(record.key, sizeof(record.key))).c_str());
}

void CAssistant::OnFlashOptions(const QueueMessage* message) {
  const PlaySourceOption record = Payload<PlaySourceOption>(message);
  if (streamManager_) streamManager_->SetPlaySourceOption(&record);
}

void CAssistant::OnArGift(const QueueMessage* message) {
  LOGT("ar.gift");
  ArGiftRecord record = Payload<ArGiftRecord>(message);
  record.url[sizeof(record.url) - 1] = '\0';
  // The desktop application reads the url in the ANSI code page, cut at a character.
  ArGiftRecord copy;
  utils::utf8_to_ansi(record.url, copy.url, sizeof(copy.url));
  copy.play_num = record.play_num;
  copy.is_play = record.is_play;
  LOGI("ar.gift.url:        %s", copy.url);
  LOGI("ar.gift.play num:   %d", copy.play_num);
  LOGI("ar.gift.is_play:   %d", copy.is_play);
  if (CPartner::GetInstance().IsPartnerCamera()) {
    CPartner::GetInstance().PostMessage(MSG_ASSISTANT_AR_GIFT, &copy, sizeof(copy));
  } else {
    CArGiftManager::GetInstance()->AppendGift(record);
  }
}

void CAssistant::OnArGiftStop(const QueueMessage*) {
  LOGT("ar.gift.stop");
  if (CPartner::GetInstance().IsPartnerCamera()) {
    ArGiftRecord stop;  // play_num 0: the desktop application stops its gift
    CPartner::GetInstance().PostMessage(MSG_ASSISTANT_AR_GIFT, &stop, sizeof(stop));
  } else {
    CArGiftManager::GetInstance()->StopCurrentGift();
  }
}
