// How large bodies travel between the page API and the shell without a JSON array of integers being
// written or read by the page's script engine, which is slow at it: long byte arrays ride as raw runs
// beside a JSON text that holds a placeholder for each. A command's argument that is a run goes to the
// dispatcher as the run's bytes (`Payload::with_runs`); runs nested deeper, and every run of a shell
// operation, are written back into the text as arrays of integers first.
//
// A framed body: the nonce (protocol::framing::nonce_length characters), a 4-byte little-endian text length,
// the JSON text, then per run a 4-byte little-endian length and the bytes. Run i stands in the text as the
// JSON string "\u0000" + protocol::framing::run_mark + nonce + ":" + i.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor_protocol.h"

namespace quor::shell {

// Byte arrays at least this long in an answer reach the page as a Uint8Array.
inline constexpr std::size_t kByteRunMin = protocol::framing::answer_run_min;

// The call's JSON text with every placeholder replaced by its run written as an array of integers.
quor::Result<std::string> unframe_arguments(std::string_view framed);

// A framed call taken apart: its JSON text, its runs, and how a run's placeholder begins in that text (the
// quotation mark, the escaped NUL, the run mark, the nonce and ':'; the run's index and '"' follow).
struct FramedCall {
  std::string text;
  std::vector<std::string> runs;
  std::string placeholder;
};
quor::Result<FramedCall> split_framed(std::string_view framed);

// The answer's JSON text framed, with every array of at least kByteRunMin integers 0 to 255 taken out as a
// run; none when the text holds no such array.
std::optional<std::string> frame_answer(std::string_view json, std::string_view nonce);

// Frames `text` and `runs` (test and benchmark use; the page API frames for itself).
std::string frame(std::string_view nonce, std::string_view text, const std::vector<std::string>& runs);

}  // namespace quor::shell
