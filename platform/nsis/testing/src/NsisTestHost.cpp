/*
 * Runs a plug-in's exports against a real string stack, variables block and window tree, and
 * records what comes back. The constructor loads the module and builds the windows; Call then
 * hands the export the address of stack_, so results stay there for Pop or TakeStack. The two
 * plug-in services carry no context and reach the host through g_host, while the window procedure
 * and the dialog answerers are given the host's pointer. What they record is written under lock_,
 * and the accessors return copies taken under the same lock.
 */
#include "nsis_testing/NsisTestHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

NsisTestHost* g_host = nullptr;  // the one live host; its thread is the installer's window thread
// Numbers the copies so that two hosts in one process get different file names; the process id
// separates parallel test runs.
std::atomic<int> g_copies{0};

// The installer's dialogs and controls; one class serves them all, told apart by what the test asks.
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kProgressClass[] = L"msctls_progress32";
constexpr wchar_t kListClass[] = L"SysListView32";

}  // namespace

NsisTestHost::NsisTestHost(const std::string& pluginPath) {
  // A copy of its own, so the plug-in's state starts as at load.
  const char* tmp = std::getenv("TMPDIR");
  // With process id 4321 and TMPDIR unset or empty, the first host uses
  // /tmp/nsis-plugin-4321-0.so. The separate file matters because dlopen on a file already loaded
  // returns the existing image, with its state.
  const std::string copy = std::string(tmp && *tmp ? tmp : "/tmp") + "/nsis-plugin-" + std::to_string(getpid()) + "-" +
                           std::to_string(g_copies.fetch_add(1)) + ".so";
  std::error_code error;
  // Overwriting lets the copy succeed over a leftover of the same name, and the error code turns a
  // failure into loadError_ instead of an exception.
  std::filesystem::copy_file(pluginPath, copy, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    loadError_ = "cannot copy " + pluginPath + ": " + error.message();
  } else {
    // RTLD_NOW makes unresolved functions fail here, where loadError_ can report them, and
    // RTLD_LOCAL keeps one copy's symbols from serving modules loaded later. After a failure
    // module_ stays null: the windows are still made, but Call returns false.
    module_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module_) loadError_ = dlerror();
  }
  variables_ = nsis_newvariables(kStringSize);
  extra_.ExecuteCodeSegment = &NsisTestHost::ExecuteCodeSegment;
  extra_.RegisterPluginCallback = &NsisTestHost::RegisterPluginCallback;
  g_host = this;

  for (const wchar_t* name : {kDialogClass, kProgressClass, kListClass}) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &NsisTestHost::InstallerProc;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);  // a second host finds them registered
  }
  installer_ =
      MakeWindow(nullptr, kDialogClass, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 200, 150, 500, 390);
  dialog_ = MakeWindow(installer_, kDialogClass, WS_CHILD | WS_VISIBLE, 0, 0, 500, 320);
  progress_ = MakeWindow(dialog_, kProgressClass, WS_CHILD | WS_VISIBLE, 20, 60, 460, 20);
  list_ = MakeWindow(dialog_, kListClass, WS_CHILD | WS_VISIBLE, 20, 100, 460, 200);
  Win32SetFolderAnswerer(&NsisTestHost::OnFolder, this);
  Win32SetMessageBoxAnswerer(&NsisTestHost::OnMessageBox, this);
}

NsisTestHost::~NsisTestHost() {
  // The answerers hold a pointer to this host, so they are reset before anything is torn down.
  Win32SetFolderAnswerer(nullptr, nullptr);
  Win32SetMessageBoxAnswerer(nullptr, nullptr);
  // The window may already have been destroyed during the test. Destroying it takes its children
  // along, and their last messages are still recorded, so this must happen while the members are
  // alive.
  if (IsWindow(installer_)) DestroyWindow(installer_);
  Pump();
  nsis_freestack(&stack_);
  std::free(variables_);
  if (g_host == this) g_host = nullptr;
}

HWND NsisTestHost::MakeWindow(HWND parent, const wchar_t* className, DWORD style, int x, int y, int w, int h) {
  return CreateWindowExW(0, className, L"", style, x, y, w, h, parent, nullptr, nullptr, this);
}

LRESULT NsisTestHost::InstallerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // MakeWindow passes the host as the creation parameter, and this message delivers it. A message
  // arriving earlier finds no host and goes unrecorded.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (auto* self = reinterpret_cast<NsisTestHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
    // The lock ends with this block, before DefWindowProcW, which may send further messages back
    // into this procedure; lock_ is not recursive.
    std::lock_guard<std::mutex> lock(self->lock_);
    self->received_.push_back({hwnd, Received{msg, wParam, lParam}});
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool NsisTestHost::Call(const std::string& exportName, const std::vector<std::wstring>& args) {
  auto fn = module_ ? reinterpret_cast<nsis_export_fn>(dlsym(module_, exportName.c_str())) : nullptr;
  if (!fn) return false;
  // Arguments are pushed only once the export is found, so a failed lookup leaves the stack
  // unchanged.
  for (auto it = args.rbegin(); it != args.rend(); ++it) Push(*it);
  fn(installer_, kStringSize, variables_, &stack_, &extra_);
  return true;
}

bool NsisTestHost::CallWithoutStack(const std::string& exportName) {
  auto fn = module_ ? reinterpret_cast<nsis_export_fn>(dlsym(module_, exportName.c_str())) : nullptr;
  if (!fn) return false;
  fn(installer_, kStringSize, variables_, nullptr, nullptr);
  return true;
}

void NsisTestHost::Push(const std::wstring& text) { nsis_pushstring(&stack_, kStringSize, text.c_str()); }

std::optional<std::wstring> NsisTestHost::Pop() {
  // Tells an empty stack from an entry holding "", which comes back as an empty string and does
  // not end TakeStack's loop.
  if (!stack_) return std::nullopt;
  std::vector<wchar_t> text(kStringSize);
  nsis_popstring(&stack_, text.data(), kStringSize);
  return std::wstring(text.data());
}

std::vector<std::wstring> NsisTestHost::TakeStack() {
  std::vector<std::wstring> out;
  while (auto text = Pop()) out.push_back(*text);
  return out;
}

void NsisTestHost::DefineFunction(int address, std::function<void()> body) {
  functions_.emplace_back(address, std::move(body));
}

std::vector<int> NsisTestHost::FunctionCalls() const {
  std::lock_guard<std::mutex> lock(lock_);
  return calls_;
}

void NsisTestHost::ClearFunctionCalls() {
  std::lock_guard<std::mutex> lock(lock_);
  calls_.clear();
}

int NsisTestHost::ExecuteCodeSegment(int segment, HWND__*) {
  NsisTestHost* self = g_host;
  if (!self) return 1;
  // Undoes the minus one of the plug-in's side: segment 41 is the function defined at address 42.
  const int address = segment + 1;
  {
    // Released before the body runs, since the body may call FunctionCalls or show a message box,
    // and both take lock_.
    std::lock_guard<std::mutex> lock(self->lock_);
    self->calls_.push_back(address);
  }
  // A function may define others or be redefined while it runs: run a copy.
  for (const auto& [at, body] : self->functions_) {
    if (at == address) {
      std::function<void()> run = body;
      run();
      // The loop must end here: the body may have added to functions_, which can move its elements
      // and invalidate the iteration.
      break;
    }
  }
  return 0;
}

int NsisTestHost::RegisterPluginCallback(void* module, nsis_plugin_callback callback) {
  if (!g_host || !module) return 1;
  // A later registration replaces the earlier one.
  g_host->callback_ = callback;
  return 0;
}

// Without a callback the answer is all bits set.
uintptr_t NsisTestHost::TellPlugin(NSPIM message) const { return callback_ ? callback_(message) : ~uintptr_t{0}; }

std::vector<NsisTestHost::Received> NsisTestHost::ReceivedBy(HWND window, UINT message) const {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<Received> out;
  for (const auto& [hwnd, r] : received_) {
    if (hwnd == window && r.message == message) out.push_back(r);
  }
  return out;
}

LRESULT NsisTestHost::SetProgress(int position) {
  return SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

LRESULT NsisTestHost::SetListItemText(int item, const std::wstring& text) {
  // The send returns only after the message is handled, so the text outlives its use. The record
  // keeps just the pointer in lParam, not the characters.
  return SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text.c_str()));
}

void NsisTestHost::RunSection(const std::function<void()>& body) {
  std::atomic<bool> done{false};
  // Taken here because inside the lambda it would name the section's thread.
  const DWORD self = GetCurrentThreadId();
  std::thread section([&] {
    Win32EnsureThreadQueue();  // a send to another thread's window waits on a queue of its own
    body();
    // Set before the post: were the order reversed, the loop could consume the wake-up, still see
    // false and block in GetMessageW.
    done = true;
    PostThreadMessageW(self, WM_NULL, 0, 0);  // wakes the loop below
  });
  MSG msg{};
  bool quit = false;
  int quitCode = 0;
  while (!done.load()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT. The loop goes on regardless, because the section may
    // still be sending to windows of this thread and would wait forever.
    if (got == 0) {  // kept for the script's own loop, after the section
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      continue;
    }
    if (got > 0) DispatchMessageW(&msg);
  }
  section.join();
  if (quit) PostQuitMessage(quitCode);
}

void NsisTestHost::Pump() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A quit message is dropped and draining continues until the queue is empty.
    if (msg.message == WM_QUIT) continue;
    DispatchMessageW(&msg);
  }
}

void NsisTestHost::AnswerFolderBrowser(Win32FolderAnswer answer) {
  std::lock_guard<std::mutex> lock(lock_);
  folderAnswers_.push_back(std::move(answer));
}

std::vector<NsisTestHost::FolderRequest> NsisTestHost::FolderRequests() const {
  std::lock_guard<std::mutex> lock(lock_);
  return folderRequests_;
}

std::vector<Win32MessageBoxCall> NsisTestHost::MessageBoxes() const {
  std::lock_guard<std::mutex> lock(lock_);
  return boxes_;
}

Win32FolderAnswer NsisTestHost::OnFolder(const BROWSEINFOW& info, void* context) {
  auto* self = static_cast<NsisTestHost*>(context);
  std::lock_guard<std::mutex> lock(self->lock_);
  // The request is recorded even when no answer is left, and the title is copied, with null read
  // as "".
  self->folderRequests_.push_back(
      {info.hwndOwner, info.lpszTitle ? info.lpszTitle : L"", info.ulFlags, info.pidlRoot != nullptr});
  if (self->folderAnswers_.empty()) return Win32FolderAnswer{};
  Win32FolderAnswer answer = std::move(self->folderAnswers_.front());
  self->folderAnswers_.pop_front();
  return answer;
}

int NsisTestHost::OnMessageBox(const Win32MessageBoxCall& call, void* context) {
  auto* self = static_cast<NsisTestHost*>(context);
  std::lock_guard<std::mutex> lock(self->lock_);
  self->boxes_.push_back(call);
  // 1 is IDOK.
  return 1;
}
