// The engine's floor for the start-up and memory benchmarks: a bare WebKitGTK 4.1 window set up as the
// program's own (a 1280 x 720 GTK window, a web context of its own with the web process sandboxed, the
// page served from a custom secure scheme, the same hardware-acceleration policy: the GPU only where a render
// node is) that draws one heading.
//   bench_bare_window [--accel=never|always] [--size=WxH] [--slides=X,Y,W,H]
// (the program's own policy when not given). With --slides the page is the engine's floor for a click in a
// slide list: 24 rows at the left, 30 pixels apart from y = 20, and two frames holding slides, stacked in
// the page's rectangle X,Y,W,H; a click on a row marks it and brings the frame under to the top, the
// least a page can do to show another slide that is already drawn. The next slide is then written into the
// frame now under.
// Whatever the program spends beyond this is the page's and the shell's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Bare</title>"
    "<style>html,body{margin:0;height:100%;background:#1f2024;color:#e8e8ea;font-family:system-ui,sans-serif}"
    "h1{margin:0;padding:40px;font-size:2rem;font-weight:600}</style></head>"
    "<body><h1>Start</h1></body></html>";

constexpr const char* kSlidesPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Bare</title>"
    "<style>html,body{margin:0;height:100%;background:#1f2024;color:#e8e8ea;font-family:system-ui,sans-serif}"
    ".row{position:absolute;left:10px;width:160px;height:26px;background:#2b2d33;border:2px solid transparent}"
    ".row.on{border-color:#e0a030;background:#3a3d45}"
    "iframe{position:absolute;border:0;background:#fff;z-index:0}iframe.top{z-index:1}</style></head>"
    "<body><script>"
    "const [X,Y,W,H]=location.hash.slice(1).split(',').map(Number);"
    "const slide=(n)=>'<body style=\"margin:0;font-family:sans-serif;background:hsl('+(n*47%360)+',40%,92%)\">'"
    "+'<h1 style=\"font-size:48px;margin:40px\">Slide '+(n+1)+' heading</h1>'"
    "+'<p style=\"font-size:24px;margin:40px\">'+'Some words on the slide. '.repeat(12)+'</p></body>';"
    "const frames=[0,1].map((i)=>{const f=document.createElement('iframe');f.setAttribute('sandbox','allow-scripts');"
    "Object.assign(f.style,{left:X+'px',top:Y+'px',width:W+'px',height:H+'px'});f.srcdoc=slide(i);document.body.appendChild(f);return f;});"
    "frames[0].className='top';let up=0,shown=0;const rows=[];"
    "for(let i=0;i<24;i++){const r=document.createElement('div');r.className='row'+(i?'':' on');r.style.top=(20+30*i)+'px';"
    "r.addEventListener('click',()=>{rows.forEach((x)=>x.classList.toggle('on',x===r));"
    "frames[up].className='';up=1-up;frames[up].className='top';shown+=1;"
    "setTimeout(()=>{frames[1-up].srcdoc=slide(shown+1);},100);});rows.push(r);document.body.appendChild(r);}"
    "</script></body></html>";

const char* page_text = kPage;

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(page_text, static_cast<gssize>(std::strlen(page_text)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(page_text)), "text/html");
  g_object_unref(stream);
}

// The program's own rule (src/shell/acceleration.cpp): the GPU draws only where there is a render node.
bool has_gpu_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string accel;
  std::string slides;
  int width = 1280;
  int height = 720;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--accel=", 8) == 0) accel = argv[i] + 8;
    if (std::strncmp(argv[i], "--slides=", 9) == 0) slides = argv[i] + 9;
    if (std::strncmp(argv[i], "--size=", 7) == 0 && std::sscanf(argv[i] + 7, "%dx%d", &width, &height) != 2) return 2;
  }
  if (!slides.empty()) page_text = kSlidesPage;
  gtk_init(&argc, &argv);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitSettings* settings = webkit_settings_new();
  if (accel.empty()) accel = has_gpu_render_node() ? "default" : "never";
  if (accel == "never") {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  } else if (accel == "always") {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  const std::string uri = std::string("bare://page/index.html") + (slides.empty() ? "" : "#" + slides);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  gtk_main();
  return 0;
}
