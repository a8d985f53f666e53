// The exception barrier at every function that GTK, WebKit or GLib calls: an exception that unwound into
// their C code would end the program, and a person's unsaved work with it. The fault is written to the
// log and the caller gets the fallback's answer (for a call from the page: an error text).
#pragma once

#include <exception>
#include <string>
#include <type_traits>

namespace quor::shell {

// Writes "{where} failed: {what}" to the log; never throws.
void note_fault(const char* where, const char* what) noexcept;

// The text a call from the page is answered with when the shell fails inside: "{where} failed: {what}".
std::string fault_text(const char* where, const char* what);

namespace detail {

template <class R, class Fallback>
R recover(const char* where, const char* what, Fallback& fallback) noexcept {
  note_fault(where, what);
  try {
    return fallback(fault_text(where, what));
  } catch (...) {
    // Not even the fallback could run (memory is out): nothing is left to answer with.
    note_fault(where, "the fallback failed too");
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

}  // namespace detail

// Runs `fn`; should it throw, `fallback(text)` answers in its place, `text` being what fault_text gives.
template <class Fn, class Fallback>
auto barrier(const char* where, Fn&& fn, Fallback&& fallback) noexcept -> decltype(fn()) {
  using R = decltype(fn());
  try {
    return fn();
  } catch (const std::exception& e) {
    return detail::recover<R>(where, e.what(), fallback);
  } catch (...) {
    return detail::recover<R>(where, "an exception of unknown type", fallback);
  }
}

// For callbacks with nothing to answer.
template <class Fn>
void barrier(const char* where, Fn&& fn) noexcept {
  barrier(where, std::forward<Fn>(fn), [](const std::string&) {});
}

}  // namespace quor::shell
