// The WebView2 runtime's look-up and the call of its entry, against a dummy runtime library of
// ours laid out as a runtime folder is, found through the override variable or through the
// current user's EdgeUpdate entry (written by the test and put back after it); and the handler
// objects and references the program hands the runtime.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "com_windows.hpp"
#include "scoped_variable_windows.hpp"
#include "webview2_runtime_windows.hpp"
#include "webview2_windows.hpp"

namespace orvanta::shell {
namespace {

using namespace webview2;

// A set variable wins over the registry entry, so a test that needs a fixed result has to control
// both: the variable through ScopedVariable and the entry through ScopedEntry.
constexpr wchar_t kVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
constexpr wchar_t kEdgeUpdateKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate";
// This key lies below kEdgeUpdateKey. ScopedEntry relies on that when it removes the parent with
// everything under it.
constexpr wchar_t kEntryKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kEntryValue[] = L"EBWebView";

// The dummy runtime's folder as Windows names it (Z:\...).
std::wstring dummy_folder() {
  // The empty wide literal joins the macro's literal at compile time, which turns a narrow path
  // into a wide one without a conversion at run time.
  const std::wstring unix_path = L"" WEBVIEW2_DUMMY_FOLDER;
  std::wstring full(4096, L'\0');
  // On success the length returned leaves out the terminating null, so resizing to it leaves
  // exactly the path's text.
  const DWORD length =
      ::GetFullPathNameW(unix_path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length);
  return full;
}
// The look-up's result is compared with this text character by character, so a variable ending in
// a separator must still give a path with a single separator before EBWebView.
std::wstring dummy_library() { return dummy_folder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"; }
// A folder that exists without the library in it.
std::wstring folder_without_library() { return dummy_folder() + L"\\EBWebView"; }

// The current user's runtime entry naming `folder` (or removed, for none) for one test; what was
// there before is put back after it.
class ScopedEntry {
 public:
  // What exists has to be recorded before write runs, because write creates the entry's key
  // together with any parent that is missing. Asked afterwards, both keys would always seem to
  // have been there.
  explicit ScopedEntry(const std::optional<std::wstring>& folder) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kEdgeUpdateKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      edge_update_existed_ = true;
      ::RegCloseKey(key);
    }
    key_existed_ = ::RegOpenKeyExW(HKEY_CURRENT_USER, kEntryKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS;
    if (key_existed_) {
      // An existing key without a readable value leaves before_ empty, and the destructor then
      // removes the value again instead of writing an empty one.
      before_ = read(key);
      ::RegCloseKey(key);
    }
    write(folder);
  }
  // A copy would run the restoring destructor a second time, possibly in the middle of another
  // test.
  ScopedEntry(const ScopedEntry&) = delete;
  ScopedEntry& operator=(const ScopedEntry&) = delete;
  // There are three ways back. If the entry's key was there, only its value is restored or
  // removed. If just EdgeUpdate was there, the entry's key is deleted and the rest of EdgeUpdate
  // stays. If neither was there, the tree goes from EdgeUpdate down.
  ~ScopedEntry() {
    if (key_existed_) {
      write(before_);
    } else if (edge_update_existed_) {
      ::RegDeleteKeyW(HKEY_CURRENT_USER, kEntryKey);
    } else {
      ::RegDeleteTreeW(HKEY_CURRENT_USER, kEdgeUpdateKey);
    }
  }

 private:
  static std::optional<std::wstring> read(HKEY key) {
    std::wstring text(4096, L'\0');
    // The registry counts in bytes, both for the room offered here and for the size it gives back.
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    // The flag admits REG_SZ only, so a value of another type reads as none, just as a missing
    // value does.
    if (::RegGetValueW(key, nullptr, kEntryValue, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    // The size includes the terminating null: a text of 4 characters comes back as 10 bytes, is
    // cut to 5 characters here, and the loop then drops the null to leave 4.
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
  static void write(const std::optional<std::wstring>& folder) {
    HKEY key = nullptr;
    // A failed ASSERT returns from this function only, which is why it must return void. The
    // constructor or destructor that called it carries on.
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kEntryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    if (folder) {
      // The size of a REG_SZ is given in bytes with its null, so a folder of 3 characters is
      // written as 8 bytes.
      EXPECT_EQ(::RegSetValueExW(key, kEntryValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
                                 static_cast<DWORD>((folder->size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    } else {
      ::RegDeleteValueW(key, kEntryValue);
    }
    ::RegCloseKey(key);
  }

  // Chooses, when the entry's key was not there before, between deleting that key alone and
  // deleting the whole EdgeUpdate tree.
  bool edge_update_existed_ = false;
  bool key_existed_ = false;
  std::optional<std::wstring> before_;
};

// Besides the hits, the table fixes the order of the places: a variable whose folder lacks the
// library does not end the search, and the entry is still tried. All the misses share one message,
// whatever caused them.
TEST(WebView2Runtime, IsFoundThroughTheVariableThenTheUsersEntry) {
  struct Case {
    const char* name;
    std::optional<std::wstring> variable;
    std::optional<std::wstring> entry;
    bool found;
  };
  const std::vector<Case> cases = {
      {"the variable names the runtime's folder", dummy_folder(), std::nullopt, true},
      {"the variable's folder ends in a separator", dummy_folder() + L"\\", std::nullopt, true},
      {"the variable's folder lacks the library", folder_without_library(), std::nullopt, false},
      {"the variable is empty", L"", std::nullopt, false},
      {"the user's entry names the runtime's folder", std::nullopt, dummy_folder(), true},
      {"the variable's folder lacks it, the entry has it", folder_without_library(), dummy_folder(), true},
      {"the user's entry names a folder without the library", std::nullopt, folder_without_library(), false},
      {"the user's entry is a folder that does not exist", std::nullopt, dummy_folder() + L"\\absent", false},
      {"neither is there", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both places are set for every case, also when the case wants none, so that a runtime
    // configured on the machine cannot change a result. Both objects must live until the look-up
    // has returned; they are undone in reverse order, the entry first.
    const testing::ScopedVariable variable(kVariable, c.variable);
    const ScopedEntry entry(c.entry);
    const Result<std::wstring> library = find_webview2_runtime();
    if (c.found) {
      ASSERT_TRUE(library.ok()) << library.error();
      EXPECT_EQ(*library, dummy_library());
    } else {
      ASSERT_FALSE(library.ok());
      EXPECT_EQ(library.error(), "The Microsoft Edge WebView2 Runtime is not installed.");
    }
  }
}

// The entry is called with the kind of runtime (a fixed-version folder here) and the user data
// folder, and the handler gets what the runtime answers; a refusal names the library.
TEST(WebView2Runtime, EnvironmentIsAskedOfTheLibraryFound) {
  const testing::ScopedVariable variable(kVariable, dummy_folder());
  const ScopedEntry entry(std::nullopt);

  HRESULT answered = S_OK;
  int calls = 0;
  // The lambda may hold the locals by reference because the dummy invokes the handler before its
  // entry returns. For the same reason the results can be checked at once, with no message loop
  // running.
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT result, ICoreWebView2Environment* environment) {
        ++calls;
        answered = result;
        EXPECT_EQ(environment, nullptr);
      });
  const std::wstring user_data = L"C:\\users\\root\\Temp\\web view data";
  const Status<> started = create_webview2_environment(user_data, handler);
  // The status tells only whether the entry accepted the call. It is good here although the
  // handler receives an error, since the dummy returns S_OK after invoking it.
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(calls, 1);
  // The kind is added to 0x200 just as the dummy does it, so an equal code proves that the
  // fixed-version kind reached the entry.
  EXPECT_EQ(answered, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200 + kRuntimeFixedVersion));
  std::wstring given(512, L'\0');
  // The dummy is loaded into this process, so the variable it sets can be read here. The call
  // returns the length without the null, and the resize cuts the buffer to it.
  given.resize(::GetEnvironmentVariableW(L"WEBVIEW2_DUMMY_USER_DATA", given.data(), 512));
  EXPECT_EQ(given, user_data);

  // The dummy turns this folder down before it touches the handler, so the count of calls must
  // still be 1 afterwards.
  const Status<> refused = create_webview2_environment(L"refuse", handler);
  ASSERT_FALSE(refused.ok());
  const std::string library = "The WebView2 runtime's library " + utf8_from_wide(dummy_library()) + " ";
  // Finding the prefix at position 0 is a test for how the message starts; the reason after the
  // colon is left open.
  EXPECT_EQ(refused.error().rfind(library + "did not start an environment: ", 0), 0u) << refused.error();
  EXPECT_EQ(calls, 1);
}

// The count a handler holds: AddRef then Release, which give the count after each.
ULONG count_of(IUnknown* object) {
  // Taking a reference first means the Release cannot be the last one, so asking leaves the object
  // alive. The number is reliable only while no other thread changes the count.
  object->AddRef();
  return object->Release();
}

TEST(MakeHandler, AnswersForItsOwnInterfaceAndIUnknownOnly) {
  auto handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) { return S_OK; });
  EXPECT_EQ(count_of(handler.get()), 1u);

  struct Case {
    const char* name;
    const IID& iid;
    HRESULT result;
  };
  const Case cases[] = {
      {"its own interface", kIID_ICoreWebView2WebMessageReceivedEventHandler, S_OK},
      {"IUnknown", __uuidof(IUnknown), S_OK},
      {"another handler's interface", kIID_ICoreWebView2NavigationStartingEventHandler, E_NOINTERFACE},
      {"an interface of the runtime", kIID_ICoreWebView2, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value other than null shows whether a refused query really clears the out parameter
    // instead of leaving it alone.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(handler->QueryInterface(c.iid, &out), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(out, static_cast<void*>(handler.get()));
      // A query that succeeds adds a reference, taking the count from 1 to 2. It is given back
      // below so that the next case starts from 1 again.
      EXPECT_EQ(count_of(handler.get()), 2u);
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(count_of(handler.get()), 1u);
  }
  EXPECT_EQ(handler->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
}

TEST(MakeHandler, InvokeForwardsAndNothingThrowsOut) {
  // S_FALSE comes back only if both arguments arrive unchanged, and as it differs from S_OK it
  // also shows that the callable's own result is passed on.
  auto returns = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT error, LPCWSTR json) {
    return error == E_FAIL && std::wstring(json) == L"42" ? S_FALSE : E_FAIL;
  });
  EXPECT_EQ(returns->Invoke(E_FAIL, L"42"), S_FALSE);
  // A callable that returns nothing counts as a success.
  auto returns_nothing =
      make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([](HRESULT, LPCWSTR) {});
  EXPECT_EQ(returns_nothing->Invoke(S_OK, L"id"), S_OK);
  // A C++ exception must not cross a COM call into the runtime, so the handler has to turn it into
  // an error code.
  auto throws = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [](HRESULT, LPCWSTR) -> HRESULT { throw std::runtime_error("thrown"); });
  EXPECT_EQ(throws->Invoke(S_OK, L"id"), E_UNEXPECTED);
}

// The callable (with what it holds) goes exactly when the last reference is released, also when
// references are taken and given back on several threads at once.
TEST(MakeHandler, LastReleaseFromAnyThreadEndsIt) {
  // The only strong pointer moves into the callable, so the weak one expires at the moment the
  // callable is destroyed.
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  auto handler = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [held = std::move(alive)](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*) { return S_OK; });
  ICoreWebView2NewWindowRequestedEventHandler* raw = handler.get();
  // Holds the threads back until all four exist, so that their counting overlaps.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([raw, &go] {
      while (!go.load()) std::this_thread::yield();
      // Four threads make 800000 pairs in all. With a count that is not atomic, lost updates would
      // very likely leave it at something other than 2.
      for (int i = 0; i < 200000; ++i) {
        raw->AddRef();
        raw->Release();
      }
    });
  }
  go = true;
  raw->AddRef();  // one more reference, given back from another thread at the end
  for (std::thread& thread : threads) thread.join();
  // Read only after the joins, when the count is at rest: one reference of handler and the one
  // added above.
  EXPECT_EQ(count_of(raw), 2u);
  handler.reset();
  EXPECT_FALSE(watch.expired());
  // This release destroys the object, so raw must not be used after it.
  std::thread([raw] { EXPECT_EQ(raw->Release(), 0u); }).join();
  EXPECT_TRUE(watch.expired());
}

TEST(ComRef, SharesAdoptsAndReleasesReferences) {
  auto owner = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) { return S_OK; });
  ICoreWebView2NavigationStartingEventHandler* raw = owner.get();
  {
    // Constructing from a plain pointer adds a reference, while attach further down takes over one
    // that already exists. The counts after each step tell the two apart.
    ComRef<ICoreWebView2NavigationStartingEventHandler> shared(raw);
    EXPECT_EQ(count_of(raw), 2u);
    ComRef<ICoreWebView2NavigationStartingEventHandler> copy = shared;
    EXPECT_EQ(count_of(raw), 3u);
    // A move hands the reference on: the source becomes empty and the count stays at 3.
    ComRef<ICoreWebView2NavigationStartingEventHandler> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(count_of(raw), 3u);
    moved.reset();
    EXPECT_EQ(count_of(raw), 2u);
    // Taken by hand for attach to adopt: the count goes from 2 to 3 here, and attach itself adds
    // nothing.
    raw->AddRef();
    ComRef<ICoreWebView2NavigationStartingEventHandler> adopted;
    adopted.attach(raw);
    EXPECT_EQ(count_of(raw), 3u);
    ComRef<IUnknown> unknown = adopted.query<IUnknown>();
    EXPECT_EQ(count_of(raw), 4u);
    // A refused query gives an empty reference and leaves the count as it was.
    EXPECT_FALSE(adopted.query<ICoreWebView2NewWindowRequestedEventHandler>());
    *adopted.put() = nullptr;  // the slot of an out parameter: the reference held is given back first
    EXPECT_FALSE(adopted);
    EXPECT_EQ(count_of(raw), 3u);
    // Detaching gives up ownership without releasing, so the count stays at 3 and the pointer has
    // to be released by hand. That leaves 2, and the end of shared brings it to 1.
    IUnknown* detached = unknown.detach();
    EXPECT_EQ(count_of(raw), 3u);
    detached->Release();
  }
  EXPECT_EQ(count_of(raw), 1u);
}

// Every handler the program hands the runtime can be made.
TEST(MakeHandler, ServesEveryHandlerOfTheRuntime) {
  const ComRef<IUnknown> handlers[] = {
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>([](HRESULT,
                                                                                  ICoreWebView2Environment*) {
      }).query<IUnknown>(),
      make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>([](HRESULT,
                                                                                 ICoreWebView2Controller*) {
      }).query<IUnknown>(),
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) {})
          .query<IUnknown>(),
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {})
          .query<IUnknown>(),
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*) {})
          .query<IUnknown>(),
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*) {})
          .query<IUnknown>(),
      make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([](HRESULT, LPCWSTR) {
      }).query<IUnknown>(),
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) {}).query<IUnknown>(),
  };
  // The references made on the way to IUnknown are gone by now, so a count of 1 shows that neither
  // making nor querying a handler leaves one behind.
  for (const ComRef<IUnknown>& handler : handlers) EXPECT_EQ(count_of(handler.get()), 1u);
}

}  // namespace
}  // namespace orvanta::shell
