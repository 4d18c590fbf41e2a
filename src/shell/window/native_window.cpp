// The window module: the native window on GTK 3 and WebKitGTK, opened by the
// program only when a window is to be shown (see shell/window_module.hpp).

#include <gtk/gtk.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <cstdio>
#include <future>

#include "shell/window_module.hpp"

namespace tallowen::shell {

namespace {

// The slash after the origin matters: with a bare prefix test, an origin ending in port 80 would
// also accept an address on port 8080.
bool same_origin(const std::string& uri, const std::string& origin) {
  return uri == origin || uri.starts_with(origin + "/");
}

// These addresses do not start with the page's origin, so same_origin alone would refuse them.
bool inert_scheme(const std::string& uri) {
  return uri.starts_with("about:") || uri.starts_with("blob:") || uri.starts_with("data:");
}

// Runs `fn` on the GTK thread and waits for its result.
template <class T, class F>
T on_gtk_thread(F fn) {
  // Carries the function and its promise through the single pointer that GLib passes along. It
  // lives on the caller's stack, which holds because the caller stays blocked in get() until the
  // result is set.
  struct Call {
    F fn;
    std::promise<T> promise;
  };
  Call call{std::move(fn), {}};
  auto future = call.promise.get_future();
  // While gtk_main runs in another thread, this queues the call for that loop; called on the GTK
  // thread itself, it runs at once, so waiting below cannot block the loop that must serve it.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        c->promise.set_value(c->fn());
        // Runs once; keeping the source would call into a stack frame that is gone.
        return G_SOURCE_REMOVE;
      },
      &call);
  return future.get();
}

// Extensions come without their dot: "pdf" becomes the pattern "*.pdf", while "*" stays as it is
// and matches every name. The chooser takes over each new filter, so none is released here.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      const std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Prefills a dialog. An existing folder is opened itself; for another absolute path such as
// "/home/u/report.pdf" the dialog starts in "/home/u" and, when saving, proposes "report.pdf". A
// relative path can only be a proposed name, so it has no effect when opening. GTK accepts a
// current name only in a save dialog, hence the `saving` checks.
void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& path, bool saving) {
  if (!path || path->empty()) return;
  if (g_path_is_absolute(path->c_str())) {
    if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path->c_str());
    } else {
      // Both are new strings that belong to this function.
      gchar* dir = g_path_get_dirname(path->c_str());
      gchar* base = g_path_get_basename(path->c_str());
      gtk_file_chooser_set_current_folder(chooser, dir);
      if (saving) gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    }
  } else if (saving) {
    gtk_file_chooser_set_current_name(chooser, path->c_str());
  }
}

// GTK hands over the list and its strings: each string is freed once copied, the list's nodes at
// the end.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = files; it != nullptr; it = it->next) {
    out.emplace_back(static_cast<char*>(it->data));
    g_free(it->data);
  }
  g_slist_free(files);
  return out;
}

// The window with its web view. Widgets are touched on the GTK thread only: open, save and quit
// pass their work there, so that other threads may call them while run keeps the loop going. The
// signal handlers receive `this` as a raw pointer, so the object must stay alive and in place for
// as long as they can fire.
class WebViewWindow final : public NativeWindow {
 public:
  explicit WebViewWindow(const WindowSpec& spec);
  void run(const std::string& address, const std::string& origin) override;
  void quit() override;
  std::vector<std::string> open(const OpenDialogOptions& options) override;
  std::optional<std::string> save(const SaveDialogOptions& options) override;

 private:
  // Set by run before the first load; decide_policy and load_changed measure addresses against it.
  std::string origin_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;

  // Keeps the view on the program's own pages. TRUE tells WebKit that the decision has been made
  // here, FALSE leaves it to the default handling; a refused request must therefore be ignored
  // explicitly before TRUE is returned.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    auto* self = static_cast<WebViewWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // The page opens no windows; outside addresses are not followed.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (same_origin(uri, self->origin_) || inert_scheme(uri)) return FALSE;  // default handling
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;  // responses: shown, or downloaded when they cannot be shown
  }

  // Logs each finished load by its path: the origin is cut off first, then everything from the
  // first "?" or "#", so origin + "/notes?key=1#top" is logged as "/notes". An address with
  // neither stays whole, because substr accepts npos as its length.
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebViewWindow*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    std::string uri = webkit_web_view_get_uri(view);
    if (same_origin(uri, self->origin_)) uri = uri.substr(self->origin_.size());
    uri = uri.substr(0, uri.find_first_of("?#"));  // never the sign-in token
    const char* title = webkit_web_view_get_title(view);
    std::fprintf(stderr, "Tallowen window: loaded %s (%s)\n", uri.empty() ? "/" : uri.c_str(),
                 title != nullptr ? title : "");
  }

  // The title can change after the load has finished, for example by a script, so it is logged
  // separately from load_changed.
  static void title_changed(WebKitWebView* view, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(view);
    if (title != nullptr && *title != '\0') std::fprintf(stderr, "Tallowen window: title %s\n", title);
  }

  // Asks the user where a download goes. The dialog runs its own nested loop, so the answer is
  // known before the handler returns; TRUE then says that the destination is settled. Closing the
  // dialog without a choice cancels the download.
  static gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* self = static_cast<WebViewWindow*>(data);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Save", GTK_WINDOW(self->window_),
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (suggested != nullptr) gtk_file_chooser_set_current_name(chooser, suggested);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      gchar* uri = gtk_file_chooser_get_uri(chooser);
      // The dialog has already asked before replacing a file; without this WebKit would fail the
      // download when the file exists.
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, uri);
      g_free(uri);
    } else {
      webkit_download_cancel(download);
    }
    g_object_unref(dialog);
    return TRUE;
  }

  // The context announces the download, but the destination is asked on the download object
  // itself, so each one gets its own handler, with the window passed on as `data`.
  static void download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), data);
  }
};

// Must succeed before a window is created, since GTK needs its display first. With both variables
// unset or empty it answers false without starting GTK; otherwise gtk_init_check reports a failed
// connection by its result, where gtk_init would end the program. GTK removes the options it
// recognises from argc and argv.
bool open_display(int& argc, char**& argv) {
  const char* x11 = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  return gtk_init_check(&argc, &argv);
}

WebViewWindow::WebViewWindow(const WindowSpec& spec) {
  const WindowConfig& config = spec.config;
  // Both names are set before the window exists, so that it can carry them. GLib copies them, so
  // temporary strings are enough.
  g_set_prgname(std::string(spec.program_name).c_str());
  g_set_application_name(std::string(spec.application_name).c_str());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = window;
  gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  // The mask makes GTK read only the two minimum fields; the rest of the structure has no effect.
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);

  // An icon that cannot be decoded does not stop the start: the window opens without it. The
  // pixbuf belongs to the loader, so the loader is released only after the window has taken its
  // own reference.
  if (const std::string_view png = spec.icon_png; !png.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(window), icon);
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  // Downloads are announced by the context, not by the view. webkit_web_view_new uses this same
  // default context, so the handler sees the downloads of the view made below.
  WebKitWebContext* context = webkit_web_context_get_default();
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), this);

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
  webkit_settings_set_enable_javascript(settings, config.scripts);
  // Scripts get no windows on their own here; decide_policy also turns down those that a click
  // asks for.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(load_changed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(title_changed), this);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  // Closing the window ends gtk_main, which lets run return. The plus sign turns the lambda into
  // the plain function pointer that G_CALLBACK needs.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  gtk_widget_show_all(window);
  if (config.focused) gtk_window_present(GTK_WINDOW(window));
}

// Blocks until the window is closed, SIGINT or SIGTERM arrives, or quit is called. The origin is
// stored before the load starts, as decide_policy checks the very first navigation against it.
void WebViewWindow::run(const std::string& address, const std::string& origin) {
  origin_ = origin;
  auto stop = +[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  };
  // GLib delivers these signals as events of the main loop, not inside a signal handler, so the
  // callback may call GTK.
  g_unix_signal_add(SIGINT, stop, nullptr);
  g_unix_signal_add(SIGTERM, stop, nullptr);
  webkit_web_view_load_uri(view_, address.c_str());
  gtk_main();
}

// Unlike open and save it does not wait: from another thread the request is left with the running
// loop.
void WebViewWindow::quit() {
  g_main_context_invoke(
      nullptr,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// An empty list means that nothing was chosen. The options are captured by reference, which holds
// because on_gtk_thread returns only after the dialog has closed.
std::vector<std::string> WebViewWindow::open(const OpenDialogOptions& options) {
  return on_gtk_thread<std::vector<std::string>>([this, &options] {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        options.title.empty() ? "Open" : options.title.c_str(), GTK_WINDOW(window_),
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    // The answer consists of file paths, so places without a local path are left out.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filters(chooser, options.filters);
    apply_default_path(chooser, options.default_path, false);
    std::vector<std::string> out;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) out = chosen_paths(chooser);
    // A native dialog is no widget: the reference from its creation is ours and is dropped here,
    // after the paths have been copied out.
    g_object_unref(dialog);
    return out;
  });
}

// Works like open, but asks before replacing an existing file and takes the default path's last
// part as the proposed name. No value means that the user cancelled or that the choice has no
// local path.
std::optional<std::string> WebViewWindow::save(const SaveDialogOptions& options) {
  return on_gtk_thread<std::optional<std::string>>([this, &options]() -> std::optional<std::string> {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options.title.empty() ? "Save" : options.title.c_str(), GTK_WINDOW(window_),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filters(chooser, options.filters);
    apply_default_path(chooser, options.default_path, true);
    std::optional<std::string> out;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      auto paths = chosen_paths(chooser);
      if (!paths.empty()) out = paths.front();
    }
    g_object_unref(dialog);
    return out;
  });
}

std::unique_ptr<NativeWindow> create_window(const WindowSpec& spec) { return std::make_unique<WebViewWindow>(spec); }

}  // namespace

}  // namespace tallowen::shell

// The module's entry point: C linkage keeps the name unmangled and the visibility attribute
// exports it, so it can be looked up by name. The table is static, so the returned pointer stays
// valid while the module is loaded and the caller must not free it.
extern "C" __attribute__((visibility("default"))) const tallowen::shell::WindowModule* tallowen_window_module() {
  static const tallowen::shell::WindowModule module{
      .version = tallowen::shell::product_version,
      .interface = tallowen::shell::window_module_interface,
      .open_display = &tallowen::shell::open_display,
      .create = &tallowen::shell::create_window,
  };
  return &module;
}
