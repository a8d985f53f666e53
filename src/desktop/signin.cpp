// The browser sign-in and account commands: the listener waits in PendingSignIn between begin_sign_in and
// await_sign_in, and every network or socket wait runs on a blocking worker, holding no state lock.
#include <memory>

#include "quor/app/results.h"
#include "quor/desktop/desktop.h"
#include "quor/signin/account.h"
#include "quor/signin/loopback.h"
#include "registration.h"

namespace quor::desktop {

namespace {

using quor::app::Answer;
using quor::app::Invocation;
using quor::app::json_answer;
using quor::app::Task;

// Turns sign-in library results into page answers, over two routes. The browser route opens a
// listener, parks it in the shared pending state and answers its port; await_sign_in then takes
// the listener out and waits on it, so begin_sign_in must come first. The account route copies
// what a job needs out of the invocation, runs the job through account_task and shapes its result
// with reply_answer or status_answer.
Answer reply_answer(Result<quor::signin::account::Reply> r) {
  if (!r) return Answer::error(r.error());
  return json_answer(quor::app::AccountReply{r->status, std::move(r->body)});
}

Task begin_sign_in(Invocation inv) {
  auto opened = quor::signin::open_listener();
  if (!opened) co_return Answer::error(opened.error());
  {
    // The lock lives only in this block, so it is gone before the port is answered.
    auto pending = inv.pending_sign_in().lock();
    // The new listener closes as `opened` goes.
    if (!pending) co_return Answer::error(pending.error());
    (**pending).listener = std::move(opened->fd);
  }
  co_return json_answer(opened->port);
}

Task await_sign_in(Invocation inv) {
  // Shared, so that the worker's closure can hold the move-only descriptor through a copyable
  // pointer.
  auto listener = std::make_shared<quor::UniqueFd>();
  {
    auto pending = inv.pending_sign_in().lock();
    if (!pending) co_return Answer::error(pending.error());
    *listener = std::move((**pending).listener);
  }
  // Reached when begin_sign_in has stored no listener, or cancel_sign_in has reset it.
  if (!listener->ok()) co_return Answer::error("Sign-in was not started");
  auto waited = co_await quor::app::run_blocking(
      inv.runtime(), [listener] { return quor::signin::wait_for_callback(std::move(*listener)); });
  // Two failures are told apart: the outer result is the worker's own, the inner one that of
  // wait_for_callback. An error the browser brought back is neither; it travels in the callback's
  // error field as a normal answer.
  if (!waited) co_return Answer::error("Sign-in task error: " + waited.error());
  if (!*waited) co_return Answer::error(waited->error());
  const quor::signin::Callback& cb = **waited;
  co_return json_answer(quor::app::SignInCallback{cb.code, cb.state, cb.error});
}

// A blocking account step on its own worker; a worker that fails answers its failure's text.
template <class Job, class Shape>
Task account_task(Invocation inv, Job job, Shape shape) {
  // inv is taken by value, so it lives in the coroutine's frame across the wait. The job must own
  // its data, because it runs on another thread.
  auto done = co_await quor::app::run_blocking(inv.runtime(), std::move(job));
  if (!done) co_return Answer::error(done.error());
  co_return shape(std::move(*done));
}

Answer status_answer(Status s) { return json_answer(std::move(s)); }

}  // namespace

void register_signin_commands(quor::app::Dispatcher& d) {
  (void)d.register_task("begin_sign_in", begin_sign_in);
  (void)d.register_task("await_sign_in", await_sign_in);
  (void)d.register_command("cancel_sign_in", [](Invocation& inv) {
    // Resetting the stored listener makes a later await_sign_in answer that sign-in was not
    // started. Cancelling with nothing pending also succeeds.
    auto pending = inv.pending_sign_in().lock();
    if (!pending) return Answer::error(pending.error());
    (**pending).listener.reset();
    return Answer::null();
  });
  (void)d.register_command("open_in_browser", [](Invocation& inv) {
    return json_answer(quor::signin::settings::open_in_browser(inv.arg<std::string>("url")));
  });
  (void)d.register_task("account_exchange", [](Invocation inv) {
    // The handle's data and both arguments are copied out before inv is moved into account_task;
    // the closure then carries its own copies to the worker.
    auto app = signin_app(inv.app());
    std::string code = inv.arg<std::string>("code");
    std::string verifier = inv.arg<std::string>("verifier");
    return account_task(
        std::move(inv), [app, code, verifier] { return quor::signin::account::exchange(app, code, verifier); },
        status_answer);
  });
  (void)d.register_task("account_whoami", [](Invocation inv) {
    auto app = signin_app(inv.app());
    return account_task(std::move(inv), [app] { return quor::signin::account::whoami(app); }, reply_answer);
  });
  (void)d.register_task("account_destinations", [](Invocation inv) {
    auto app = signin_app(inv.app());
    return account_task(std::move(inv), [app] { return quor::signin::account::destinations(app); }, reply_answer);
  });
  (void)d.register_task("account_sign_out", [](Invocation inv) {
    auto app = signin_app(inv.app());
    return account_task(std::move(inv), [app] { return quor::signin::account::sign_out(app); }, status_answer);
  });
  (void)d.register_command("account_signed_in", [](Invocation& inv) {
    // A plain command, answered directly without a worker, unlike the account steps above.
    return json_answer(quor::signin::account::signed_in(signin_app(inv.app())));
  });
}

}  // namespace quor::desktop
