// Windowed tests: the program's own start-up road under a display (Xvfb), driven from inside the process.
// Run twice: as it is (the windowed run), and with --hidden-job (a conversion job that asks for hidden
// windows). Pages are driven through the page API from scripts run in their top frames.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "quor/app/args.h"
#include "quor/app/dispatcher.h"
#include "quor/json/reader.h"
#include "quor/shell/testing.h"
#include "quor/startup/startup.h"

namespace {

namespace t = quor::shell::testing;

quor::shell::Shell* g_shell = nullptr;
const quor::config::Configuration* g_config = nullptr;
bool g_hidden = false;

quor::shell::Shell& shell() { return *g_shell; }

// The script's awaited value as JSON; a failure fails the test where it was asked.
quor::json::Value eval(std::string_view label, const std::string& body, int timeout_ms = 10000) {
  auto r = t::evaluate(shell(), label, body, timeout_ms);
  EXPECT_TRUE(r) << "script failed in " << label << ": " << (r ? "" : r.error()) << "\n" << body;
  if (!r) return nullptr;
  auto v = quor::json::parse(*r);
  EXPECT_TRUE(v) << *r;
  return v ? *v : quor::json::Value(nullptr);
}

struct ProgramRun {
  int status = -1;
  std::string out;  // standard output and standard error together
};

ProgramRun run_program(const std::string& command) {
  ProgramRun r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Whether the display shows a mapped window titled exactly "Vine".
// "Vine", or "Vine — {title}" once the editor shows the launch deck.
bool display_shows_vine() { return run_program("xdotool search --onlyvisible --name '^Vine( — .+)?$'").status == 0; }

void wait_loaded(std::string_view label) {
  ASSERT_TRUE(t::turn_until([&] { return t::page_loaded(shell(), label); }, 20000)) << label << " did not load";
}

// ---- the program's command line (no display needed) ----

TEST(CommandLine, DumpAloneAnswersTheUsageAndABadPathTheError) {
  const std::string bin = QUOR_QUORVINE_BINARY;
  ProgramRun usage = run_program("'" + bin + "' --dump");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "usage: quorvine --dump <deck.qvlg|deck-folder>\n");
  ProgramRun bad = run_program("'" + bin + "' --dump /nonexistent/deck.qvlg");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out.rfind("quorvine: ", 0), 0u) << bad.out;
  EXPECT_EQ(bad.out.back(), '\n');
}

TEST(CommandLine, DumpPrintsTheReportOfADeck) {
  char dir[] = "/tmp/quor-dump-cli-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string deck = dir;
  ASSERT_EQ(std::system(("printf '%s' '{\"title\":\"Talk\",\"slides\":[{\"file\":\"a.html\",\"title\":\"One\"}]}' > " +
                         deck + "/manifest.json && printf '<p>1</p>' > " + deck + "/a.html").c_str()),
            0);
  ProgramRun r = run_program("'" + std::string(QUOR_QUORVINE_BINARY) + "' --dump '" + deck + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "=== deck ===\ntitle: Talk\nslides: 1\n\n=== slide 1 : One (a.html) ===\n\n<p>1</p>");
  ProgramRun bad = run_program("'" + std::string(QUOR_QUORVINE_BINARY) + "' --dump '" + deck + "/a.html'");
  EXPECT_EQ(bad.status, 1);
  // The strict end check's own sentence, with nothing put between.
  EXPECT_EQ(bad.out, "quorvine: not a readable deck: not a readable zip package: the file is too short\n");
  std::system(("rm -rf '" + deck + "'").c_str());
}

// ---- the windowed run ----

// The boot page loads every script in its order without an error, reaches the back end through DeckIO,
// and opens the deck named on the command line.
TEST(BootPage, LoadsInOrderReachesTheBackEndAndOpensTheLaunchDeck) {
  wait_loaded("main");
  ASSERT_TRUE(t::turn_until(
      [&] {
        auto v = t::evaluate(shell(), "main", "return typeof loadedPath === 'string' && loadedPath.length > 0;", 2000);
        return v && *v == "true";
      },
      20000))
      << "the launch deck was not opened: " << eval("main", "return PageErrors.list();").dump();
  const auto page = eval("main", R"(
    // Scripts that failed to load, uncaught errors and rejections; the console lines that remain may only
    // say that a module or command of a part not in this build is missing.
    const faults = PageErrors.list().filter((e) => e.kind !== 'console' || !/not (found|available)/.test(e.message));
    return [typeof FrameGuard, typeof DeckIO, typeof DeckSections, typeof DeckTextScan, faults,
            await DeckIO.invoke('deck_file'), loadedPath];)");
  ASSERT_TRUE(page.is_array());
  EXPECT_EQ(page[0], "object");
  EXPECT_EQ(page[1], "object");
  EXPECT_EQ(page[2], "object");
  EXPECT_EQ(page[3], "object");
  EXPECT_EQ(page[4], quor::json::Value::array()) << page[4].dump();
  EXPECT_EQ(page[5], std::getenv("QUOR_TEST_LAUNCH_DECK"));
  EXPECT_EQ(page[6], std::getenv("QUOR_TEST_LAUNCH_DECK"));
}

TEST(MainWindow, OpensAtItsSizeWithTheIconAndLoadsIndex) {
  wait_loaded("main");
  const t::WindowFacts f = t::window_facts(shell(), "main");
  ASSERT_TRUE(f.exists);
  EXPECT_FALSE(f.offscreen);
  EXPECT_TRUE(f.mapped_on_screen);
  EXPECT_FALSE(f.skip_taskbar);
  EXPECT_EQ(f.width, 1280);
  EXPECT_EQ(f.height, 720);
  EXPECT_EQ(f.min_width, 720);
  EXPECT_EQ(f.min_height, 480);
  EXPECT_EQ(f.icon_width, 32);
  EXPECT_EQ(f.icon_height, 32);
  EXPECT_TRUE(display_shows_vine());
  const auto page = eval("main", "return [location.href, innerWidth, innerHeight, typeof QuorShell];");
  EXPECT_EQ(page, quor::json::Value::array({"vine://localhost/index.html", 1280, 720, "object"}));
}

TEST(MainWindow, PageIsServedUnderTheExactPolicy) {
  wait_loaded("main");
  const auto headers = eval("main", R"(
    const r = await fetch(location.href);
    return [r.status, r.headers.get('Content-Security-Policy'), r.headers.get('Content-Type')];)");
  ASSERT_TRUE(headers.is_array());
  EXPECT_EQ(headers[0], 200);
  EXPECT_EQ(headers[1], std::string(g_config->content_security_policy));
  EXPECT_EQ(headers[2], "text/html; charset=utf-8");
  const t::Served missing = t::serve(shell(), "/no-such-page.html");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.policy.empty());
}

// Small JSON calls go by script message; raw and large bodies by the command channel's scheme.
TEST(Commands, AnswerThroughTheDispatcherOnEveryRoad) {
  wait_loaded("main");
  const t::RoadCounts before = t::road_counts(shell());
  const auto answers = eval("main", R"(
    const settle = (p) => p.then((v) => ['ok', v], (e) => ['error', e]);
    const big = 'x'.repeat(300000);
    return [
      await settle(QuorShell.core.invoke('get_total_slides')),
      await settle(QuorShell.core.invoke('nope_x')),
      await settle(QuorShell.core.invoke('Titlebar_default')),
      await settle(QuorShell.core.invoke('titlebar_default')),
      await settle(QuorShell.core.invoke('titlebar_default', new Uint8Array([1, 2, 3]))),
      await settle(QuorShell.core.invoke('titlebar_set_max_button', {x: 1, y: 2, width: 3, height: 4, pad: big})),
      await settle(QuorShell.core.invoke('titlebar_set_max_button', {x: 1})),
      await settle(QuorShell.core.invoke('get_slide', new Uint8Array(100000))),
    ];)");
  ASSERT_TRUE(answers.is_array() && answers.size() == 8) << answers.dump();
  // The windowed run has opened its launch deck, which has no slides (the boot page test waits for it);
  // the hidden-job run has no deck.
  EXPECT_EQ(answers[0], g_hidden ? quor::json::Value::array({"error", "No presentation loaded"})
                                 : quor::json::Value::array({"ok", 0}));
  EXPECT_EQ(answers[1], quor::json::Value::array({"error", "Command nope_x not found"}));
  EXPECT_EQ(answers[2], quor::json::Value::array({"error", "Command Titlebar_default not found"}));
  EXPECT_EQ(answers[3], quor::json::Value::array({"ok", true}));
  EXPECT_EQ(answers[4], quor::json::Value::array({"ok", true}));  // reads no key: a raw body is fine
  EXPECT_EQ(answers[5], quor::json::Value::array({"ok", nullptr}));
  EXPECT_EQ(answers[6][0], "error");
  EXPECT_EQ(answers[6][1].get<std::string>().rfind("invalid args `y` for command `titlebar_set_max_button`: ", 0), 0u)
      << answers[6];
  EXPECT_EQ(answers[7][0], "error");
  const std::string raw_refusal = answers[7][1].get<std::string>();
  EXPECT_TRUE(raw_refusal == "Command get_slide not found" ||
              raw_refusal.find("but the IPC call used a bytes payload") != std::string::npos) << raw_refusal;
  const t::RoadCounts after = t::road_counts(shell());
  EXPECT_GE(after.message - before.message, 5u);
  EXPECT_EQ(after.scheme - before.scheme, 3u);
}

// Byte arrays as the command interface carries them (JSON arrays of integers), through a test command
// that reads its `data` argument the dispatcher's way and answers the bytes reversed.
TEST(Commands, ByteArraysCrossBothWaysIntact) {
  wait_loaded("main");
  const auto r = eval("main", R"(
    const make = (n) => { const b = new Uint8Array(n); for (let i = 0; i < n; i++) b[i] = (i * 31 + 7) & 255; return b; };
    const reversed = (b) => Array.from(b).reverse();
    const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
    const out = [];
    for (const n of [0, 100, 5000, 300000]) {
      const bytes = make(n);
      const answer = await QuorShell.core.invoke('test_reverse_bytes', {data: bytes, note: 'n=' + n});
      out.push([n, answer instanceof Uint8Array ? 'Uint8Array' : Array.isArray(answer) ? 'Array' : typeof answer,
                same(Array.from(answer), reversed(bytes))]);
    }
    const plain = await QuorShell.core.invoke('test_reverse_bytes', {data: [1, 2, 3]});
    out.push(['plain', Array.isArray(plain) ? 'Array' : typeof plain, same(plain, [3, 2, 1])]);
    const nested = await QuorShell.core.invoke('test_reverse_bytes', {data: make(2000), deep: {more: [make(3000)]}});
    out.push(['nested', nested.length, same(Array.from(nested), reversed(make(2000)))]);
    return out;)");
  const auto want = quor::json::Value::parse(R"([[0,"Array",true],[100,"Array",true],[5000,"Uint8Array",true],
      [300000,"Uint8Array",true],["plain","Array",true],["nested",2000,true]])");
  EXPECT_EQ(r, want) << r.dump();
}

TEST(Operations, FollowTheCapabilityTable) {
  wait_loaded("main");
  const auto r = eval("main", R"(
    const w = QuorShell.window.getCurrentWindow();
    const settle = (p) => p.then((v) => ['ok', v], (e) => ['error', e]);
    await w.setTitle('Vine — test');
    return [
      await w.title(),
      await settle(w.show()),
      await settle(w.maximize()),
      await settle(w.setAlwaysOnTop(true)),
      await settle(QuorShell.deepLink.getCurrent()),
      await settle(QuorShell.app.getName()),
      await settle(QuorShell.app.getVersion()),
      await settle(QuorShell.app.getIdentifier()),
      await settle(QuorShell.app.hide()),
      await w.isFullscreen(),
    ];)");
  ASSERT_TRUE(r.is_array() && r.size() == 10) << r.dump();
  EXPECT_EQ(r[0], "Vine — test");
  EXPECT_EQ(t::window_facts(shell(), "main").title, "Vine — test");
  EXPECT_EQ(r[1], quor::json::Value::array({"error", "window.show not allowed on window main"}));
  EXPECT_EQ(r[2], quor::json::Value::array({"error", "window.maximize not allowed on window main"}));
  EXPECT_EQ(r[3], quor::json::Value::array({"error", "window.set_always_on_top not allowed on window main"}));
  // The main window reads the links it was started with (none here); the presenter window may not.
  EXPECT_EQ(r[4], quor::json::Value::array({"ok", nullptr}));
  EXPECT_EQ(r[5], quor::json::Value::array({"ok", "Quorvine"}));
  EXPECT_EQ(r[6], quor::json::Value::array({"ok", "0.8.1"}));
  EXPECT_EQ(r[7], quor::json::Value::array({"ok", "dev.quorvine.viewer"}));
  EXPECT_EQ(r[8], quor::json::Value::array({"error", "app.hide not allowed on window main"}));
  EXPECT_EQ(r[9], false);
  eval("main", "await QuorShell.window.getCurrentWindow().setTitle('Vine'); return null;");
}

TEST(Events, ReachBothWindowsAndPassBetweenThem) {
  wait_loaded("main");
  const auto created = eval("main", R"(
    window.__seen = [];
    window.__destroyed = false;
    const w = new QuorShell.webviewWindow.WebviewWindow('presenter',
      {url: 'presenter.html', title: 'Vine — Presenter', width: 800, height: 600, resizable: true});
    return await new Promise((resolve) => {
      w.once('quor://created', () => resolve('created'));
      w.once('quor://error', (e) => resolve('error: ' + e.payload));
    });)");
  ASSERT_EQ(created, "created");
  wait_loaded("presenter");
  const t::WindowFacts p = t::window_facts(shell(), "presenter");
  EXPECT_EQ(p.icon_width, 32);
  EXPECT_EQ(p.title, "Vine — Presenter");

  const std::string listen = R"(
    window.__seen = [];
    await QuorShell.event.listen('ping', (e) => window.__seen.push(['ping', e.payload]));
    await QuorShell.event.listen('presenter-cmd', (e) => window.__seen.push(['presenter-cmd', e.payload]));
    await QuorShell.event.listen('audience-key', (e) => window.__seen.push(['audience-key', e.payload]));
    return QuorShell.window.getCurrentWindow().label;)";
  EXPECT_EQ(eval("main", listen), "main");
  EXPECT_EQ(eval("presenter", listen), "presenter");
  eval("main", R"(
    const p = await QuorShell.webviewWindow.WebviewWindow.getByLabel('presenter');
    await p.once('quor://destroyed', () => { window.__destroyed = true; });
    return null;)");

  // From the back end to every window, from one page to all, and from one page to one window.
  shell().emit("ping", R"({"n":1})");
  eval("presenter", "await QuorShell.event.emit('presenter-cmd', {go: 2}); return null;");
  eval("main", "await QuorShell.event.emitTo('presenter', 'audience-key', 'ArrowRight'); return null;");
  const auto seen = [&](const char* label) {
    const std::string want_main = R"([["ping",{"n":1}],["presenter-cmd",{"go":2}]])";
    const std::string want_presenter = R"([["ping",{"n":1}],["presenter-cmd",{"go":2}],["audience-key","ArrowRight"]])";
    const std::string want = std::string(label) == "main" ? want_main : want_presenter;
    std::string got;
    t::turn_until([&] {
      got = eval(label, "return window.__seen;").dump();
      return got == want;
    }, 5000);
    EXPECT_EQ(got, want) << label;
  };
  seen("main");
  seen("presenter");

  // The presenter page may set and read full screen of its own window and close it.
  const auto fs = eval("presenter", R"(
    const w = QuorShell.window.getCurrentWindow();
    await w.setFullscreen(true);
    const on = await w.isFullscreen();
    await w.setFullscreen(false);
    return [on, await w.isFullscreen()];)");
  EXPECT_EQ(fs, quor::json::Value::array({true, false}));
  // The links the program was started with are the main window's alone.
  EXPECT_EQ(eval("presenter", "return await QuorShell.deepLink.getCurrent().then(() => 'ok', (e) => String(e));"),
            "deep_link.get_current not allowed on window presenter");

  // The main page closes the presenter window through its own grant, and hears of its end.
  eval("main", "await (await QuorShell.window.Window.getByLabel('presenter')).close(); return null;");
  EXPECT_TRUE(t::turn_until([&] { return !t::window_facts(shell(), "presenter").exists; }, 5000));
  EXPECT_TRUE(t::turn_until([&] { return eval("main", "return window.__destroyed;") == true; }, 5000));
}

TEST(Security, ASandboxedSlideFrameCannotCall) {
  wait_loaded("main");
  const auto r = eval("main", R"(
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.style.display = 'none';
    const probe = `<script>
      const out = {};
      const settle = (p) => p.then((v) => 'answered ' + JSON.stringify(v), (e) => 'refused ' + String(e));
      try { out.parent = typeof parent.QuorShell; } catch (e) { out.parent = 'blocked'; }
      out.own = typeof window.QuorShell;
      out.helper = typeof window.__quorBulk;
      (async () => {
        const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quor;
        out.message = h ? await settle(h.postMessage({k: 'guess', t: 'c', n: 'titlebar_default', a: '{}'})) : 'none';
        out.scheme = await settle(fetch('ipc://localhost/c/titlebar_default?k=guess&p=json', {method: 'POST', body: new Uint8Array(2)}));
        parent.postMessage(out, '*');
      })();
    <\/script>`;
    frame.srcdoc = probe;
    const got = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), {once: true}));
    document.body.appendChild(frame);
    const out = await got;
    frame.remove();
    return out;)");
  ASSERT_TRUE(r.is_object()) << r.dump();
  EXPECT_EQ(r["parent"], "blocked");
  EXPECT_EQ(r["own"], "undefined");
  EXPECT_EQ(r["helper"], "undefined");
  EXPECT_EQ(r["message"].get<std::string>().rfind("refused", 0), 0u) << r.dump();
  EXPECT_EQ(r["scheme"].get<std::string>().rfind("refused", 0), 0u) << r.dump();
}

TEST(Security, ThePolicyRefusesUnlistedHostsAndKeepsTheWindowOnOurPages) {
  wait_loaded("main");
  const auto r = eval("main", R"(
    const violations = [];
    const onViolation = (e) => violations.push([e.violatedDirective, e.blockedURI, e.originalPolicy]);
    document.addEventListener('securitypolicyviolation', onViolation);
    const settle = (p) => p.then(() => 'loaded', () => 'failed');
    const other = await settle(fetch('https://example.org/data.json'));
    const localhost = await settle(fetch('http://localhost:9/'));
    let socket = 'admitted';
    try { new WebSocket('ws://127.0.0.1:9/').close(); } catch (e) { socket = 'refused'; }
    await new Promise((r) => setTimeout(r, 200));
    document.removeEventListener('securitypolicyviolation', onViolation);
    return {other, localhost, socket, violations};)");
  ASSERT_TRUE(r.is_object()) << r.dump();
  EXPECT_EQ(r["other"], "failed");
  EXPECT_EQ(r["localhost"], "failed");
  EXPECT_EQ(r["socket"], "admitted");
  const auto& v = r["violations"];
  ASSERT_EQ(v.size(), 2u) << v.dump();
  EXPECT_EQ(v[0][0].get<std::string>().rfind("connect-src", 0), 0u);
  EXPECT_EQ(v[0][1].get<std::string>().rfind("https://example.org", 0), 0u) << v.dump();
  EXPECT_EQ(v[1][1].get<std::string>().rfind("http://localhost:9", 0), 0u) << v.dump();
  EXPECT_EQ(v[0][2], std::string(g_config->content_security_policy));

  // A page of ours cannot take the window elsewhere.
  eval("main", "location.href = 'https://example.org/'; return null;");
  t::turn_until([] { return false; }, 300);
  EXPECT_EQ(eval("main", "return location.href;"), "vine://localhost/index.html");
}

// The table follows the label: a window of another name keeps the program's commands but none of the
// shell's operations; and a top frame that leaves our pages is taken back to its own, with a new page API.
TEST(Security, OtherLabelsAndOtherDocumentsGetNoOperations) {
  wait_loaded("main");
  eval("main", R"(
    const w = new QuorShell.webviewWindow.WebviewWindow('Presenter', {url: 'presenter.html', width: 400, height: 300});
    return await new Promise((resolve) => { w.once('quor://created', () => resolve(1)); w.once('quor://error', (e) => resolve(e.payload)); });)");
  wait_loaded("Presenter");
  const auto r = eval("Presenter", R"(
    const settle = (p) => p.then((v) => ['ok', v], (e) => ['error', e]);
    return [await settle(QuorShell.core.invoke('titlebar_default')),
            await settle(QuorShell.window.getCurrentWindow().setTitle('x')),
            await settle(QuorShell.event.listen('ping', () => {}))];)");
  EXPECT_EQ(r, quor::json::Value::parse(R"([["ok",true],["error","window.set_title not allowed on window Presenter"],
      ["error","event.listen not allowed on window Presenter"]])"));
  eval("Presenter", "window.__before = true; location.href = 'about:blank'; return null;");
  std::string back;
  EXPECT_TRUE(t::turn_until([&] {
    auto v = t::evaluate(shell(), "Presenter", "return [location.href, typeof QuorShell, typeof window.__before];", 1000);
    back = v ? *v : v.error();
    return back == R"(["vine://localhost/presenter.html","object","undefined"])";
  }, 10000)) << back;
  EXPECT_EQ(eval("Presenter", "return await QuorShell.core.invoke('titlebar_default');"), true);
  t::request_close(shell(), "Presenter");
  EXPECT_TRUE(t::turn_until([] { return !t::window_facts(shell(), "Presenter").exists; }, 5000));
}

// Opens the presenter window on its page and waits until its page API answers.
void open_presenter() {
  const auto created = eval("main", R"(
    const w = new QuorShell.webviewWindow.WebviewWindow('presenter', {url: 'presenter.html', width: 400, height: 300});
    return await new Promise((resolve) => {
      w.once('quor://created', () => resolve('created'));
      w.once('quor://error', (e) => resolve('error: ' + e.payload));
    });)");
  ASSERT_EQ(created, "created");
  wait_loaded("presenter");
}

// Waits until the window shows a new document of its page (the old one set window.__old) with the page API.
bool shows_new_document(std::string_view label) {
  return t::turn_until([&] {
    auto v = t::evaluate(shell(), label, "return typeof window.__old === 'undefined' && typeof QuorShell === 'object';", 1000);
    return v && *v == "true";
  }, 10000);
}

bool gone(std::string_view label) {
  return t::turn_until([&] { return !t::window_facts(shell(), label).exists; }, 5000);
}

// Listeners belong to the document that asked: after a reload the close button is the shell's again, and
// a page that died has no say at all.
TEST(Pages, CloseWorksAfterAReloadAndAfterThePageDies) {
  wait_loaded("main");
  open_presenter();
  eval("presenter", R"(
    await QuorShell.window.getCurrentWindow().onCloseRequested(() => {});
    window.__old = true;
    location.reload();
    return null;)");
  ASSERT_TRUE(shows_new_document("presenter"));
  t::press_close_button(shell(), "presenter");
  EXPECT_TRUE(gone("presenter")) << "the close button did nothing after a reload";

  // The new document's own guard is heard; once its process has ended, the window closes when asked.
  open_presenter();
  eval("presenter", R"(
    window.__asked = 0;
    await QuorShell.window.getCurrentWindow().onCloseRequested((e) => { window.__asked += 1; e.preventDefault(); });
    return null;)");
  t::press_close_button(shell(), "presenter");
  EXPECT_TRUE(t::turn_until([&] {
    auto v = t::evaluate(shell(), "presenter", "return window.__asked;", 1000);
    return v && *v == "1";
  }, 5000));
  EXPECT_TRUE(t::window_facts(shell(), "presenter").exists);
  t::end_page_process(shell(), "presenter");
  t::turn_until([] { return false; }, 300);
  t::press_close_button(shell(), "presenter");
  EXPECT_TRUE(gone("presenter")) << "the close button did nothing after the page died";
}

// A document that takes over a window's top frame gets neither the window's secret nor its events, and
// the window goes back to its own page. The foreign document (about:blank: an opaque origin, no storage)
// keeps what it catches for the test to read while it is there.
TEST(Pages, AForeignDocumentGetsNoSecretAndNoEvent) {
  wait_loaded("main");
  open_presenter();
  eval("presenter", R"(
    await QuorShell.event.listen('ping', () => {});
    await QuorShell.window.getCurrentWindow().listen('quor://focus', () => {});
    window.__old = true;
    location.href = 'about:blank';
    return null;)");
  // Armed as soon as the foreign document is there, unless the window is already home again.
  const char* kArm = R"(
    if (location.href !== 'about:blank') return window.__old ? 'leaving' : 'home';
    if (!window.__caught) {
      window.__caught = [];
      Object.defineProperty(window, '__quorShellDeliver', { value: (secret, delivery) => window.__caught.push([secret, delivery]) });
    }
    return 'armed';)";
  std::string state;
  t::turn_until([&] {
    auto v = t::evaluate(shell(), "presenter", kArm, 1000);
    state = v ? *v : "";
    return state == "\"armed\"" || state == "\"home\"";
  }, 5000);
  shell().emit("ping", "1");
  eval("main", "await QuorShell.event.emitTo('presenter', 'ping', 2); return null;");
  t::turn_until([] { return false; }, 300);
  const auto caught = eval("presenter", "return location.href === 'about:blank' ? window.__caught : 'home';");
  if (caught != "home") {
    EXPECT_EQ(caught, quor::json::Value::array()) << "the foreign document was handed " << caught.dump();
  }
  EXPECT_TRUE(shows_new_document("presenter"));
  EXPECT_EQ(eval("presenter", "return location.href;"), "vine://localhost/presenter.html");
  t::request_close(shell(), "presenter");
  EXPECT_TRUE(gone("presenter"));
}

// Page-supplied arguments of the wrong type or out of range are answered with an error before anything
// is done; the program and its window stay.
TEST(Operations, BadArgumentsAnswerAnErrorAndTheWindowStays) {
  wait_loaded("main");
  const auto r = eval("main", R"(
    const op = QuorShell.core.callOperation;
    const settle = (p) => p.then((v) => ['ok', v], (e) => ['error', e]);
    const cases = [
      ['dialog', 'open', {directory: 'yes'}],
      ['dialog', 'open', [1]],
      ['dialog', 'save', {filters: 'decks'}],
      ['dialog', 'open', {filters: [{name: 'Decks', extensions: [7]}]}],
      ['dialog', 'message', {message: 5}],
      ['window', 'set_title', {value: 5}],
      ['window', 'set_size', {width: 1e300, height: 1}],
      ['window', 'set_size', {width: 'wide', height: 100}],
      ['window', 'set_position', {x: 1e300, y: 0}],
      ['window', 'monitor_from_point', {x: 1e300, y: 0}],
      ['window', 'set_background_color', {value: [1e300, 0, 0]}],
      ['event', 'unlisten', {id: 1e300}],
      ['event', 'unlisten', {id: -1}],
      ['event', 'listen', {event: 'ping', target: 7}],
      ['process', 'exit', {code: 1e300}],
      ['process', 'exit', {code: 0.5}],
      ['webview', 'create_webview_window', {label: 'presenter', options: {url: 'presenter.html', width: 1e300}}],
      ['webview', 'create_webview_window', {label: 'presenter', options: 'big'}],
      ['event', 'emit', {event: 'quor://close-requested'}],
      ['event', 'emit_to', {target: 'main', event: 'quor://close-requested'}],
      ['webview', 'toggle_devtools', {}],
    ];
    const out = [];
    for (const [m, n, a] of cases) out.push([m + '.' + n, await settle(op(m, n, a))]);
    return out;)");
  const std::string invalid = "invalid arguments for ";
  const std::pair<const char*, std::string> want[] = {
      {"dialog.open", invalid + "dialog.open: `directory` must be true or false"},
      {"dialog.open", invalid + "dialog.open: an object of named arguments is expected"},
      {"dialog.save", invalid + "dialog.save: `filters` must be a list of {name, extensions}"},
      {"dialog.open", invalid + "dialog.open: `filters` must be a list of {name, extensions}"},
      {"dialog.message", invalid + "dialog.message: `message` must be text"},
      {"window.set_title", invalid + "window.set_title: `value` must be text"},
      {"window.set_size", invalid + "window.set_size: `width` must be a number from 1 to 32767"},
      {"window.set_size", invalid + "window.set_size: `width` must be a number from 1 to 32767"},
      {"window.set_position", invalid + "window.set_position: `x` must be a number from -32768 to 32767"},
      {"window.monitor_from_point", invalid + "window.monitor_from_point: `x` must be a whole number from -32768 to 32767"},
      {"window.set_background_color", invalid + "window.set_background_color: each part must be a number from 0 to 255"},
      {"event.unlisten", invalid + "event.unlisten: `id` must be a whole number from 0 to 9007199254740992"},
      {"event.unlisten", invalid + "event.unlisten: `id` must be a whole number from 0 to 9007199254740992"},
      {"event.listen", invalid + "event.listen: `target` must be text"},
      {"process.exit", invalid + "process.exit: `code` must be a whole number from 0 to 255"},
      {"process.exit", invalid + "process.exit: `code` must be a whole number from 0 to 255"},
      {"webview.create_webview_window",
       invalid + "webview.create_webview_window options: `width` must be a number from 1 to 32767"},
      {"webview.create_webview_window", invalid + "webview.create_webview_window: `options` must be an object"},
      {"event.emit", "the quor:// events are the shell's own: quor://close-requested"},
      {"event.emit_to", "the quor:// events are the shell's own: quor://close-requested"},
      {"webview.toggle_devtools", "webview.toggle_devtools is only available with --automation"},
  };
  ASSERT_TRUE(r.is_array() && r.size() == std::size(want)) << r.dump();
  for (std::size_t i = 0; i < std::size(want); ++i)
    EXPECT_EQ(r[i], quor::json::Value::array({want[i].first, quor::json::Value::array({"error", want[i].second})}))
        << "case " << i;
  EXPECT_TRUE(t::window_facts(shell(), "main").exists);
  EXPECT_FALSE(t::window_facts(shell(), "presenter").exists);
  EXPECT_FALSE(t::exit_status(shell()));
  EXPECT_EQ(eval("main", "return await QuorShell.core.invoke('titlebar_default');"), true);
}

// Native dialogs: the page's pickers and questions, and the pickers commands wait for, each answered here
// as a person would.
TEST(Dialogs, AnswerThePageAndTheCommands) {
  wait_loaded("main");
  char dir[] = "/tmp/quor-dialog-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string file = std::string(dir) + "/talk.qvnx";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);

  eval("main", "window.__pick = QuorShell.dialog.open({title: 'Pick a deck', defaultPath: " +
                   quor::json::Value(std::string(dir)).dump() +
                   ", filters: [{name: 'Decks', extensions: ['qvnx']}]}); return null;");
  ASSERT_TRUE(t::turn_until([&] { return t::answer_dialog("Pick a deck", file); }, 5000));
  EXPECT_EQ(eval("main", "return await window.__pick;"), file);

  eval("main", "window.__ask = QuorShell.dialog.confirm('Replace it?', {title: 'Question'}); return null;");
  ASSERT_TRUE(t::turn_until([&] { return t::answer_dialog("Question", std::string("yes")); }, 5000));
  EXPECT_EQ(eval("main", "return await window.__ask;"), true);

  // A command's task asks from a worker; the dialog is built on the event loop and answers once.
  struct Seen {
    std::mutex m;
    int calls = 0;
    std::optional<std::string> path;
  };
  const auto ask = [&](Seen& seen, const char* title) {
    quor::app::DialogRequest request;
    request.kind = quor::app::DialogRequest::Kind::kOpenFolder;
    request.title = title;
    request.parent = "main";
    std::thread([&] {
      shell().app_handle().show_dialog(request, [&](std::optional<std::string> p) {
        std::lock_guard lock(seen.m);
        ++seen.calls;
        seen.path = std::move(p);
      });
    }).join();
  };
  const auto calls = [](Seen& s) {
    std::lock_guard lock(s.m);
    return s.calls;
  };
  Seen chosen, cancelled;
  ask(chosen, "Choose Export Folder");
  ASSERT_TRUE(t::turn_until([&] { return t::answer_dialog("Choose Export Folder", std::string(dir)); }, 5000));
  EXPECT_TRUE(t::turn_until([&] { return calls(chosen) == 1; }, 5000));
  EXPECT_EQ(chosen.path, std::optional<std::string>(dir));
  ask(cancelled, "Open Folder");
  ASSERT_TRUE(t::turn_until([&] { return t::answer_dialog("Open Folder", std::nullopt); }, 5000));
  EXPECT_TRUE(t::turn_until([&] { return calls(cancelled) == 1; }, 5000));
  EXPECT_EQ(cancelled.path, std::nullopt);
  std::remove(file.c_str());
  rmdir(dir);
}

// Save As opens the file chooser in the folder the save worked out: the documents folder for a deck folder,
// then the folder of the archive the deck became.
TEST(Dialogs, SaveAsOpensInTheFolderTheSaveWorkedOut) {
  wait_loaded("main");
  const std::string home = std::getenv("XDG_CONFIG_HOME");
  const std::string papers = home + "/Papers", talks = home + "/Talks";
  ASSERT_EQ(std::system(("mkdir -p '" + papers + "' '" + talks + "' && printf 'XDG_DOCUMENTS_DIR=\"%s\"\\n' '" + papers +
                         "' > '" + home + "/user-dirs.dirs'")
                            .c_str()),
            0);
  const auto save_as = [&](const std::optional<std::string>& chosen) {
    eval("main", "window.__saved = DeckIO.invoke('save_as_qvlg'); return null;");
    std::optional<std::string> folder;
    EXPECT_TRUE(t::turn_until([&] { return (folder = t::dialog_folder("Save Presentation")).has_value(); }, 10000));
    // The chooser reads its folder after it is shown; give it the moment it takes.
    t::turn_until([&] { return (folder = t::dialog_folder("Save Presentation")) && !folder->empty(); }, 3000);
    EXPECT_TRUE(t::turn_until([&] { return t::answer_dialog("Save Presentation", chosen); }, 5000));
    EXPECT_EQ(eval("main", "return await window.__saved;"),
              chosen ? quor::json::Value(*chosen) : quor::json::Value(nullptr));
    return folder.value_or("(no dialog)");
  };
  EXPECT_EQ(save_as(talks + "/talk.qvnx"), papers);  // the launch deck is a folder
  EXPECT_EQ(save_as(std::nullopt), talks);            // now it is the archive just written
}

// Last of the windowed run: closing the last window ends the run with status 0.
TEST(Exit, ClosingTheLastWindowEndsTheRunWithZero) {
  wait_loaded("main");
  t::request_close(shell(), "main");
  EXPECT_TRUE(t::turn_until([] { return !t::window_facts(shell(), "main").exists; }, 5000));
  EXPECT_EQ(t::exit_status(shell()), std::optional<int>(0));
}

// ---- the hidden conversion job (run with --hidden-job) ----

TEST(HiddenJob, WindowIsNotMappedYetRenders) {
  wait_loaded("main");
  const t::WindowFacts f = t::window_facts(shell(), "main");
  ASSERT_TRUE(f.exists);
  EXPECT_TRUE(f.offscreen);
  EXPECT_FALSE(f.mapped_on_screen);
  EXPECT_TRUE(f.skip_taskbar);
  EXPECT_FALSE(f.accepts_focus);
  EXPECT_EQ(f.icon_width, 32);
  EXPECT_FALSE(display_shows_vine());
  // It lays out at its size and runs animation frames...
  const auto frame = eval("main", R"(
    const t = await new Promise((r) => requestAnimationFrame(r));
    return [innerWidth, innerHeight, typeof t];)");
  EXPECT_EQ(frame, quor::json::Value::array({1280, 720, "number"}));
  // ...draws...
  auto snap = t::snapshot(shell(), "main");
  ASSERT_TRUE(snap) << snap.error();
  EXPECT_EQ(snap->width, 1280);
  EXPECT_EQ(snap->height, 720);
  EXPECT_FALSE(snap->centre.empty());
  // ...and calls the back end like any window.
  EXPECT_EQ(eval("main", "return await QuorShell.core.invoke('titlebar_default');"), true);
  // The page may end the process with a status of its own.
  eval("main", "await QuorShell.process.exit(7); return null;");
  EXPECT_EQ(t::exit_status(shell()), std::optional<int>(7));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--hidden-job") == 0) g_hidden = true;
  // Each run has its own tests; the command calls run in both, each time on other roads.
  if (GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, g_hidden ? "HiddenJob.*:Commands.*" : "-HiddenJob.*");
  // Web processes outlive the test's folders by a moment; their shader cache would complain.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);

  // The web engine's storage goes to a folder of its own, never to the home of whoever runs the tests.
  char dir[] = "/tmp/quor-windowed-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) setenv(v, dir, 1);

  quor::startup::Modes modes = quor::startup::Modes::built_in();
  if (g_hidden) {
    modes.convert_from_args = [](const std::vector<std::string>&) -> std::optional<quor::startup::AcceptedJob> {
      quor::startup::AcceptedJob job;
      job.hidden_window = true;
      job.accepted.outcome_path = "/dev/null";
      return job;
    };
  }
  quor::startup::Hooks hooks;
  hooks.before_dispatch = [](quor::app::Call& call) {
    // The hidden run is about its windows: its page is told there is no job, so no runner ends the process.
    if (g_hidden && call.command == "convert_job") return call.reply.send(quor::app::Answer::null()), true;
    if (call.command != "test_reverse_bytes") return false;
    auto json = call.payload.find("data");
    if (!json || !*json) return call.reply.send(quor::app::Answer::error("no data")), true;
    auto v = quor::app::read_arg(quor::app::ArgType::kBytes, call.command, "data", std::move(**json), {});
    if (!v) return call.reply.send(quor::app::Answer::error(v.error())), true;
    std::string bytes = std::get<quor::app::ArgBytes>(*v).bytes;
    std::reverse(bytes.begin(), bytes.end());
    call.reply.send(quor::app::json_answer(quor::app::JsonBytes{bytes}));
    return true;
  };
  hooks.shell.console_messages = std::getenv("QUOR_TEST_CONSOLE") != nullptr;
  hooks.configured = [](const quor::config::Configuration& c) { g_config = &c; };
  hooks.drive = [](quor::shell::Shell& s) {
    g_shell = &s;
    return RUN_ALL_TESTS();
  };
  // The windowed run starts with a deck on its command line, as a person opening a file does.
  std::vector<std::string> args{"quorvine"};
  if (!g_hidden) {
    const std::string deck = std::string(dir) + "/launch-deck";
    const std::string make = "mkdir -p '" + deck + "' && printf '%s' '{\"title\":\"Launch\",\"slides\":[]}' > '" +
                             deck + "/manifest.json'";
    if (std::system(make.c_str()) != 0) return 1;
    setenv("QUOR_TEST_LAUNCH_DECK", deck.c_str(), 1);
    args.push_back(deck);
  }
  const int status = quor::startup::run_with(args, modes, std::move(hooks));
  std::string rm = std::string("rm -rf '") + dir + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir);
  return status;
}
