// tarnwick-qr-pos: the till. Sets up the log, reads the options, answers the release-selection
// question when asked, and otherwise builds the runtime, the store, the controller and the one
// window, and runs until the window is closed. A start that ends without a window (no runtime,
// no store, no controller) logs why and ends with status 1, so that a supervisor sees it.

#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QList>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QUrl>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge.hpp"
#include "app/options.hpp"
#include "app/root_component.hpp"
#include "app/startup.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "interaction/interaction.hpp"
#include "log.hpp"
#include "platform/network.hpp"
#include "platform/platform.hpp"
#include "process.hpp"
#include "release/boot.hpp"
#include "store/store.hpp"
#include "ui/fonts.hpp"
#include "ui/theme.hpp"


namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
namespace log = pos_core::log;
using pos_app::app::log_target;

// The asynchronous runtime: one io_context run by two worker threads, and the blocking pool.
// Destroying it stops both and drops the tasks wherever they are.
class Runtime {
 public:
  Runtime() : io_(2), work_(io_.get_executor()), blocking_(2) {
    for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { io_.run(); });
  }
  ~Runtime() {
    work_.reset();
    io_.stop();
    for (std::thread& worker : workers_) worker.join();
    blocking_.stop();
    blocking_.join();
  }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::thread_pool& blocking() { return blocking_; }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
};

// Release-selection mode: the launcher reads the path from standard output, so the log goes
// to standard error for this run and standard output carries the path and nothing else.
void run_release_selection(const std::string& releases_dir) {
  std::fflush(stdout);
  const int path_out = ::dup(STDOUT_FILENO);
  if (path_out >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
  const fs::path chosen =
      pos_core::release::select_at_startup(fs::path(releases_dir), pos_app::app::running_executable());
  std::fflush(stdout);
  const std::string line = chosen.string() + "\n";
  const int out = path_out >= 0 ? path_out : STDOUT_FILENO;
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(out, line.data() + written, line.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (path_out >= 0) ::close(path_out);
}

// Start-up milestones for whoever watches the log (the start-up benchmark reads them): the
// first frame on screen, and the first frame that shows a loaded business. Frames may be
// reported from the render thread, so each milestone is logged once by its own flag.
void log_start_up_frames(QQuickView& view) {
  struct Milestones {
    bool first_logged = false;
    bool loaded = false;
    bool shown_logged = false;
  };
  auto marks = std::make_shared<Milestones>();
  auto* bridge = pos_app::app::StateBridge::of(view.engine());
  const auto note_loaded = [marks, bridge] {
    if (bridge != nullptr && bridge->phase() == 2) marks->loaded = true;
  };
  note_loaded();
  if (bridge != nullptr) QObject::connect(bridge, &pos_app::app::StateBridge::screensChanged, &view, note_loaded);
  QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [marks] {
    if (!marks->first_logged) {
      marks->first_logged = true;
      log::info(log_target, "first frame drawn");
    }
    if (marks->loaded && !marks->shown_logged) {
      marks->shown_logged = true;
      log::info(log_target, "business shown");
    }
  });
}

void log_qml_errors(const QList<QQmlError>& errors) {
  for (const QQmlError& error : errors) log::error(log_target, "window", {{"error", error.toString().toStdString()}});
}

// Everything after the options, up to the end of the window; the exit status.
int run(int argc, char** argv, const pos_app::app::Options& options);

}  // namespace

int main(int argc, char** argv) {
  pos_core::process::start_up();
  // Log.
  log::init(log::options_from_env());

  // Options, from the arguments exactly as given.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const pos_app::app::Options options = pos_app::app::parse_options(args);

  // Release selection.
  if (options.select_release) {
    run_release_selection(*options.select_release);
    return 0;
  }

  return run(argc, argv, options);
}

namespace {

int run(int argc, char** argv, const pos_app::app::Options& options) {
  using namespace pos_app;

  // The runtime.
  std::unique_ptr<Runtime> runtime;
  try {
    runtime = std::make_unique<Runtime>();
  } catch (const std::exception& e) {
    log::error(log_target, "asynchronous runtime could not be built", {{"error", e.what()}});
    return 1;
  }

  // Platform facts.
  platform::Platform facts = platform::current();

  // Data directory and store.
  const fs::path data_dir = options.data_dir ? fs::path(*options.data_dir) : platform::default_data_dir();
  auto store = app::open_local_store(data_dir);
  if (!store) {
    log::error(log_target, "local store", {{"error", store.error().text()}, {"dir", data_dir.string()}});
    return 1;
  }

  // Server address, stored back.
  std::string server_url = app::settle_server_url(*store, options, facts.kind);

  // Device facts.
  pos_core::controller::ControllerConfig config = app::controller_config(options, std::move(server_url), facts.kind);

  // Network backend, built on the runtime: the desktop kinds manage nothing (Unmanaged), the
  // kiosk reaches the network manager over D-Bus.
  std::shared_ptr<pos_core::NetworkBackend> backend =
      asio::co_spawn(runtime->io(), platform::network::create_backend(facts.kind), asio::use_future).get();

  // Controller.
  pos_core::controller::ControllerRuntime controller_runtime;
  controller_runtime.executor = runtime->io().get_executor();
  controller_runtime.blocking = runtime->blocking().get_executor();
  controller_runtime.clock = std::make_shared<pos_core::async::SteadyClock>(runtime->io().get_executor());
  auto built = pos_core::controller::Controller::create(std::move(config), std::move(*store), std::move(backend),
                                                        std::move(controller_runtime));
  if (!built) {
    log::error(log_target, "controller", {{"error", built.error()}});
    return 1;
  }
  auto [controller, ui_handle] = std::move(*built);

  // Main task: pairing and sessions, with the network monitor and, on the kiosk, the
  // release confirmation beside it. Let go: it ends when the window's command queue closes.
  asio::co_spawn(runtime->io(), pos_core::controller::Controller::run(std::move(controller)), asio::detached);

  // Window.
  const app::WindowParams params = app::window_params(facts.kind, options.windowed);
  QGuiApplication gui(argc, argv);
  if (params.app_id) QGuiApplication::setDesktopFileName(QString::fromStdString(*params.app_id));
  if (params.icon) QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icon.png")));
  ui::register_fonts();
  {
    QQuickView view;
    view.setTitle(QString::fromStdString(params.title));
    view.setColor(ui::to_qcolor(ui::palette::background));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(params.width, params.height);
    view.setMinimumSize(QSize(params.min_width, params.min_height));
    if (!params.decorations) view.setFlags(view.flags() | Qt::FramelessWindowHint);
    app::prepare_root(*view.engine(), facts, ui_handle.state(), ui_handle.sender());
    // QML's warnings go to the log, not to standard error.
    view.engine()->setOutputWarningsToStandardError(false);
    QObject::connect(view.engine(), &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
      for (const QQmlError& w : warnings) log::warn(log_target, "window", {{"error", w.toString().toStdString()}});
    });
    view.setSource(QUrl(QString::fromLatin1(app::app_qml_url)));
    if (view.status() != QQuickView::Ready) {
      log_qml_errors(view.errors());
      return 1;
    }
    interaction::Interaction::of(view.engine())->attachWindow(&view);
    log_start_up_frames(view);
    view.show();
    gui.exec();
  }
  // The window is gone: the runtime stops with the controller's tasks wherever they are.
  return 0;
}

}  // namespace
