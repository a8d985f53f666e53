// Comment threads of a slide, kept in its manifest entry: a first comment and the replies that name it,
// one level deep, resolved, reopened and deleted as a whole through the first comment.
#include <algorithm>

#include "quor/base/random.h"
#include "quor/base/white_space.h"
#include "quor/base/time.h"
#include "quor/slides/settings_ops.h"

namespace quor::slides {

using quor::deck::Comment;

Result<std::vector<Comment>> get_comments(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const auto& m = (**guard).manifest;
  if (!m || index >= m->slides.size()) return std::vector<Comment>();
  return m->slides[index].comments;
}

Result<Comment> add_comment(SharedState& state, std::uint64_t index, std::string author, std::string text,
                            std::optional<std::string> reply_to) {
  const std::string_view body = quor::trim_white(text);
  if (body.empty()) return err("A comment needs some text");
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (index >= manifest->slides.size()) return err(out_of_range(index));

  DeckChange change(*source, *manifest);
  std::vector<Comment>& comments = change.manifest().slides[index].comments;
  Comment c;
  c.id = quor::random_name(8);
  c.author = quor::trim_white(author).empty() ? std::string("Unknown") : std::move(author);
  c.text = std::string(body);
  c.created = quor::rfc3339_now();
  if (reply_to && !reply_to->empty()) {
    const auto answered = std::find_if(comments.begin(), comments.end(), [&](const Comment& x) { return x.id == *reply_to; });
    if (answered == comments.end()) return err("The comment being answered is gone");
    // A reply to a reply joins the thread of the first comment: threads never nest.
    c.reply_to = answered->reply_to ? *answered->reply_to : answered->id;
  }
  comments.push_back(c);
  if (Status s = change.commit(*manifest); !s) return std::move(s).take_error();
  return c;
}

Status update_comment(SharedState& state, std::uint64_t index, const std::string& id, std::optional<bool> resolved,
                      std::optional<bool> remove) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (index >= manifest->slides.size()) return err(out_of_range(index));

  DeckChange change(*source, *manifest);
  std::vector<Comment>& comments = change.manifest().slides[index].comments;
  const auto in_thread = [&](const Comment& c) { return c.id == id || (c.reply_to && *c.reply_to == id); };
  if (remove.value_or(false)) {
    // Already gone (another window deleted it) is no fault.
    std::erase_if(comments, in_thread);
  } else if (resolved) {
    if (std::none_of(comments.begin(), comments.end(), [&](const Comment& c) { return c.id == id; }))
      return err("No such comment");
    for (Comment& c : comments)
      if (in_thread(c)) c.resolved = *resolved;
  }
  return change.commit(*manifest);
}

}  // namespace quor::slides
