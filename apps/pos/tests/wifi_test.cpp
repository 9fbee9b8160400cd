// The Wi-Fi screen's logic: rows and their signal bars, which press asks and which sends,
// the dialogs' checks and payloads, the handling of answers, the focus kept on a shown field;
// and the view model against a real state cell and command queue.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <boost/asio/io_context.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/bridge.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "shell/idle_controller.hpp"
#include "ui/commands.hpp"
#include "wifi/wifi.hpp"
#include "wifi/wifi_model.hpp"

namespace {

using namespace pos_app::wifi;
namespace controller = pos_core::controller;
using pos_core::network::ConnectionKind;

// Builds a listed network whose id is "/ap/" followed by the name, so tests can predict the id a
// connect command carries; WPA2 at 60 unless told otherwise.
WifiNetwork net(std::string ssid, WifiSecurity security = WifiSecurity::Wpa2, std::uint8_t signal = 60) {
  WifiNetwork n;
  n.ssid = ssid;
  n.id = "/ap/" + ssid;
  n.security = security;
  n.signal = signal;
  return n;
}

// Marks a network as saved by giving it a saved_id derived from its name.
WifiNetwork saved(WifiNetwork n) {
  n.saved_id = "/saved/" + n.ssid;
  return n;
}

// A connected network is saved as well, so it gets both saved_id and active.
WifiNetwork connected(WifiNetwork n) {
  n = saved(std::move(n));
  n.active = true;
  return n;
}

// A managed device with Wi-Fi on, the state in which rows, switch and dialogs behave normally;
// pin_required decides whether the PIN checks apply.
WifiProps managed_props(bool pin_required = false) {
  WifiProps props;
  props.status.managed = true;
  props.status.wifi_enabled = true;
  props.pin_required = pin_required;
  return props;
}

// ---- rows ----

TEST(WifiRows, SignalLevelsAndTheBarsName) {
  // The cases put the level in steps of 25, from 0–24 at level 0 up to 75 and above at level 3,
  // with 255 still capped at 3; the name reads the level plus one out of four, so level 2 says 3 /
  // 4.
  struct Case {
    int signal;
    int level;
    const char* name;
  };
  for (const Case& c : {Case{0, 0, "Sinyal 1 / 4"}, Case{24, 0, "Sinyal 1 / 4"}, Case{25, 1, "Sinyal 2 / 4"},
                        Case{49, 1, "Sinyal 2 / 4"}, Case{50, 2, "Sinyal 3 / 4"}, Case{74, 2, "Sinyal 3 / 4"},
                        Case{75, 3, "Sinyal 4 / 4"}, Case{100, 3, "Sinyal 4 / 4"}, Case{255, 3, "Sinyal 4 / 4"}}) {
    // The second argument is empty, so no network is being joined and only the signal varies
    // between cases.
    const NetworkRow row = network_row(net("Kafe", WifiSecurity::Wpa2, static_cast<std::uint8_t>(c.signal)), {});
    EXPECT_EQ(row.level, c.level) << c.signal;
    EXPECT_EQ(row.bars_name, c.name) << c.signal;
  }
}

// Each row is checked on what it derives: chip, colour, fill, border and security line, for a
// plain, an open, a connected, a joining and an enterprise network.
TEST(WifiRows, ChipsColoursAndSecurityLines) {
  const NetworkRow plain = network_row(net("Kafe", WifiSecurity::Wpa2Wpa3, 61), std::nullopt);
  EXPECT_EQ(plain.accessible_name, "Ağ Kafe");
  EXPECT_EQ(plain.security_line, "WPA2/WPA3 · %61");
  EXPECT_FALSE(plain.status);
  EXPECT_FALSE(plain.forget_name);
  EXPECT_EQ(plain.colour, palette::ink);
  EXPECT_EQ(plain.fill, palette::white);
  EXPECT_EQ(plain.border_width, 1);

  const NetworkRow open = network_row(net("Misafir", WifiSecurity::Open, 30), std::nullopt);
  EXPECT_EQ(open.security_line, "Açık · %30");

  // Connected means saved and active: the chip says Bağlı in green, and forgetting is offered.
  const NetworkRow in_use = network_row(connected(net("Ev")), std::nullopt);
  ASSERT_TRUE(in_use.status);
  EXPECT_EQ(in_use.status->label, "Bağlı");
  EXPECT_EQ(in_use.status->colour, palette::green);
  EXPECT_EQ(in_use.forget_name, "Unut Ev");

  // The second argument names the network being joined; when it matches this row's name, the row
  // is marked here, gets the connecting label and switches to the highlighted fill with a primary
  // border 2 wide.
  const NetworkRow known = network_row(saved(net("Ofis")), std::string("Ofis"));
  ASSERT_TRUE(known.status);
  EXPECT_EQ(known.status->label, "Kayıtlı");
  EXPECT_EQ(known.status->colour, palette::grey);
  EXPECT_TRUE(known.here);
  ASSERT_TRUE(known.connecting);
  EXPECT_EQ(known.connecting->label, "Bağlanıyor…");
  EXPECT_EQ(known.fill, palette::highlight_fill);
  EXPECT_EQ(known.border, palette::primary);
  EXPECT_EQ(known.border_width, 2);

  // Enterprise: grey, unsupported, and still forgettable when saved.
  const NetworkRow corporate = network_row(saved(net("Şirket", WifiSecurity::Enterprise, 90)), std::nullopt);
  EXPECT_EQ(corporate.colour, palette::grey);
  EXPECT_EQ(corporate.security_line, "Kurumsal ağ · Desteklenmiyor");
  EXPECT_EQ(corporate.forget_name, "Unut Şirket");
}

// Keys must tell rows apart even for identical entries, and must exist for a network without an
// id; network_by_key returns a pointer into props.networks, so the address check proves each key
// finds its own entry rather than an equal one.
TEST(WifiRows, EveryListedNetworkHasARowWithAKeyThatFindsIt) {
  WifiProps props = managed_props();
  WifiNetwork twin = net("Kafe");
  WifiNetwork no_id = net("Gizli");
  no_id.id.clear();
  props.networks = {twin, twin, no_id};
  // Only the signal differs between the twins; name and id stay equal, so keys built from those
  // alone would collide.
  props.networks[1].signal = 20;
  const auto rows = network_rows(props);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].key, rows[1].key);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const WifiNetwork* found = network_by_key(props, rows[i].key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &props.networks[i]);
  }
  EXPECT_EQ(network_by_key(props, "gone"), nullptr);
}

// The cases show the scanning text while loading, a hint on an empty list, nothing once networks
// exist, the off text when a managed device has Wi-Fi off, and nothing for an unmanaged device.
TEST(WifiPage, ListTextsBannerAndRescanLabel) {
  WifiProps props = managed_props();
  props.loading = true;
  EXPECT_EQ(list_text(props), "Ağlar taranıyor…");
  EXPECT_EQ(rescan_label(props.loading), "Taranıyor…");
  props.loading = false;
  EXPECT_EQ(list_text(props), "Ağ bulunamadı. Yenile'ye dokunun.");
  EXPECT_EQ(rescan_label(props.loading), "Yenile");
  props.networks = {net("Kafe")};
  EXPECT_EQ(list_text(props), std::nullopt);
  props.status.wifi_enabled = false;
  EXPECT_EQ(list_text(props), "Wi-Fi kapalı. Ağları görmek için sağ üstten açın.");
  props.status.managed = false;  // nothing to switch on: the list as it is
  EXPECT_EQ(list_text(props), std::nullopt);

  props = managed_props();
  EXPECT_EQ(banner(props), std::nullopt);
  // An error on its own becomes a red banner prefixed with Bağlanılamadı.
  props.error = "Parola yanlış.";
  ASSERT_TRUE(banner(props));
  EXPECT_EQ(banner(props)->text, "Bağlanılamadı: Parola yanlış.");
  EXPECT_TRUE(banner(props)->error);
  EXPECT_EQ(banner(props)->colour, palette::red);
  // A running connect comes first, even for a network that is not listed.
  props.connecting = "Uzak";
  props.networks = {net("Kafe")};
  ASSERT_TRUE(banner(props));
  EXPECT_EQ(banner(props)->text, "“Uzak” ağına bağlanılıyor… (en çok 30 sn)");
  EXPECT_FALSE(banner(props)->error);
  EXPECT_EQ(banner(props)->colour, palette::amber);
  // The row is not marked here, because the network being joined is Uzak, not Kafe.
  EXPECT_FALSE(network_rows(props)[0].here);
}

// header shows the switch only on a managed device; connection_panel always fills the five detail
// rows, using a dash for a missing value and Takılı değil when there is no carrier.
TEST(WifiPage, HeaderAndConnectionPanel) {
  NetworkStatus status;
  EXPECT_FALSE(header(status).switch_shown);
  EXPECT_EQ(header(status).state_text, "");
  ConnectionPanel unmanaged = connection_panel(status);
  EXPECT_EQ(unmanaged.label, "Ağ yönetimi yok");
  EXPECT_TRUE(unmanaged.not_connected);
  EXPECT_TRUE(unmanaged.rows.empty());
  EXPECT_EQ(unmanaged.unmanaged_text, "NetworkManager bu cihazda bulunamadı; ağ buradan yönetilemiyor.");

  status.managed = true;
  EXPECT_TRUE(header(status).switch_shown);
  EXPECT_EQ(header(status).state_text, "Wi-Fi kapalı");
  ConnectionPanel empty = connection_panel(status);
  EXPECT_EQ(empty.label, "Bağlı değil");
  EXPECT_FALSE(empty.unmanaged_text);
  EXPECT_EQ(empty.rows, (std::vector<DetailRow>{{"IPv4 adresi", "—"},
                                                {"Ağ geçidi", "—"},
                                                {"DNS", "—"},
                                                {"MAC", "—"},
                                                {"Ethernet kablosu", "Takılı değil"}}));

  status.wifi_enabled = true;
  status.kind = ConnectionKind::Wifi;
  status.ssid = "Kafe";
  status.signal = 72;
  status.ipv4 = "192.168.1.20";
  status.gateway = "192.168.1.1";
  status.dns = {"192.168.1.1", "1.1.1.1"};
  status.mac = "AA:BB:CC:DD:EE:FF";
  status.ethernet_carrier = true;
  EXPECT_EQ(header(status).state_text, "Wi-Fi açık");
  ConnectionPanel up = connection_panel(status);
  // The label joins kind, name and signal as Wi-Fi · Kafe · %72, and the DNS servers are joined
  // with a comma.
  EXPECT_EQ(up.label, "Wi-Fi · Kafe · %72");
  EXPECT_FALSE(up.not_connected);
  EXPECT_EQ(up.rows, (std::vector<DetailRow>{{"IPv4 adresi", "192.168.1.20"},
                                             {"Ağ geçidi", "192.168.1.1"},
                                             {"DNS", "192.168.1.1, 1.1.1.1"},
                                             {"MAC", "AA:BB:CC:DD:EE:FF"},
                                             {"Ethernet kablosu", "Takılı"}}));
}

// ---- presses on the page ----

TEST(WifiPresses, TappingARow) {
  // tap_network either sends at once, opens the connect dialog or does nothing; each case checks
  // both the command returned and whether a dialog opened.
  struct Case {
    WifiNetwork network;
    bool pin_required;
    std::optional<Command> sent;
    bool dialog;
  };
  const WifiNetwork listed = net("Kafe");
  const std::vector<Case> cases = {
      {connected(net("Ev")), false, std::nullopt, false},                         // in use: nothing
      {net("Şirket", WifiSecurity::Enterprise), false, std::nullopt, false},      // unsupported
      {saved(net("Şirket", WifiSecurity::Enterprise)), true, std::nullopt, false},
      {saved(net("Ofis")), true, Command{Command::ConnectSavedNetwork{"Ofis"}}, false},  // no PIN
      {listed, true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    WifiCells cells;
    const auto sent = tap_network(cells, c.network);
    EXPECT_EQ(sent, c.sent) << c.network.ssid;
    EXPECT_EQ(cells.dialog.open(), c.dialog) << c.network.ssid;
  }
  WifiCells cells;
  tap_network(cells, listed);
  // The dialog carries the name, the listed id, not hidden, and the row's security; a secured
  // network puts the focus on the password, while an open one has no password, so the focus goes
  // to the PIN.
  EXPECT_EQ(cells.dialog, (WifiDialog::Connect{"Kafe", "/ap/Kafe", false, WifiSecurity::Wpa2}));
  EXPECT_EQ(cells.focus, Field::Password);
  tap_network(cells, net("Misafir", WifiSecurity::Open));
  EXPECT_EQ(cells.focus, Field::Pin);
}

// forget asks whenever the network is in use or a PIN is required; only a saved, inactive network
// with no PIN required is forgotten straight away, with no PIN in the command.
TEST(WifiPresses, ForgetAsksForTheConnectedNetworkAlways) {
  struct Case {
    WifiNetwork network;
    bool pin_required;
    bool asks;
  };
  for (const Case& c : {Case{connected(net("Ev")), false, true}, Case{connected(net("Ev")), true, true},
                        Case{saved(net("Ofis")), true, true}, Case{saved(net("Ofis")), false, false}}) {
    WifiCells cells;
    const auto sent = forget(cells, c.network, c.pin_required);
    if (c.asks) {
      EXPECT_FALSE(sent);
      // The Forget dialog keeps whether the network was active, which later picks its warning
      // text.
      EXPECT_EQ(cells.dialog, (WifiDialog::Forget{c.network.ssid, c.network.active}));
    } else {
      EXPECT_EQ(sent, (Command{Command::ForgetNetwork{"Ofis", std::nullopt}}));
      EXPECT_FALSE(cells.dialog.open());
    }
  }
}

// Switching on never asks, even with a PIN required; switching off asks only when a PIN is
// required, and then opens the TurnOff dialog with the focus on the PIN.
TEST(WifiPresses, TheSwitchAsksOnlyToTurnOffWithAPin) {
  WifiCells cells;
  WifiProps props = managed_props(true);
  props.status.wifi_enabled = false;
  EXPECT_EQ(toggle_wifi(cells, props), (Command{Command::SetWifiEnabled{true, std::nullopt}}));
  EXPECT_FALSE(cells.dialog.open());
  props.status.wifi_enabled = true;
  EXPECT_EQ(toggle_wifi(cells, props), std::nullopt);
  EXPECT_TRUE(cells.dialog.is<WifiDialog::TurnOff>());
  EXPECT_EQ(cells.focus, Field::Pin);
  WifiCells plain;
  props.pin_required = false;
  EXPECT_EQ(toggle_wifi(plain, props), (Command{Command::SetWifiEnabled{false, std::nullopt}}));
  EXPECT_FALSE(plain.dialog.open());
}

// Opening a dialog clears every typed text, the password toggle and the error, but leaves pending
// alone, so an answer already awaited is still matched when it comes.
TEST(WifiPresses, OpeningADialogStartsAfreshButKeepsTheAwaitedAnswer) {
  WifiCells cells;
  cells.ssid_text = "eski";
  cells.password_text = "eskiparola";
  cells.pin_text = "1234";
  cells.show_password = true;
  cells.form_error = "hata";
  cells.pending = 3;
  open_hidden_network(cells);
  EXPECT_EQ(cells.dialog, (WifiDialog::Connect{"", std::nullopt, true, WifiSecurity::Wpa2}));
  EXPECT_EQ(cells.focus, Field::Ssid);
  EXPECT_EQ(cells.ssid_text, "");
  EXPECT_EQ(cells.password_text, "");
  EXPECT_EQ(cells.pin_text, "");
  EXPECT_FALSE(cells.show_password);
  EXPECT_FALSE(cells.form_error);
  EXPECT_EQ(cells.pending, 3u);
}

// ---- the connect dialog ----

struct Typed {
  std::string ssid;
  std::string password;
  std::string pin;
};

// choose_security runs before the texts are set, so the typed values are exactly what
// submit_connect sees.
WifiCells hidden_dialog(const Typed& typed, WifiSecurity security = WifiSecurity::Wpa2) {
  WifiCells cells;
  open_hidden_network(cells);
  choose_security(cells, security);
  cells.ssid_text = typed.ssid;
  cells.password_text = typed.password;
  cells.pin_text = typed.pin;
  return cells;
}

// The checks run name, then password, then PIN, and the first failure sets form_error: a name of
// only whitespace counts as empty; the password length counts characters, so eight letters in 13
// bytes pass and seven in 14 fail; an open network skips the password, and the PIN is checked only
// when required.
TEST(WifiConnect, ChecksInOrderWithTheirTexts) {
  struct Case {
    const char* what;
    Typed typed;
    WifiSecurity security;
    bool pin_required;
    std::optional<std::string> error;  // none: sent
  };
  const std::string ok = "parola12";
  const std::vector<Case> cases = {
      {"spaces only", {"   \t ", ok, "1234"}, WifiSecurity::Wpa2, true, "Ağ adını girin."},
      {"no name, no password", {"", "", ""}, WifiSecurity::Wpa2, true, "Ağ adını girin."},
      {"7 characters", {"Kafe", "parola1", "1234"}, WifiSecurity::Wpa2, true, "Parola 8–63 karakter olmalı."},
      {"8 characters", {"Kafe", ok, "1234"}, WifiSecurity::Wpa2, true, std::nullopt},
      {"63 characters", {"Kafe", std::string(63, 'a'), "1234"}, WifiSecurity::Wpa3, true, std::nullopt},
      {"64 characters", {"Kafe", std::string(64, 'a'), "1234"}, WifiSecurity::Wpa3, true,
       "Parola 8–63 karakter olmalı."},
      {"8 letters, 13 bytes", {"Kafe", "şğüıöçab", "1234"}, WifiSecurity::Wpa2, false, std::nullopt},
      {"7 letters, 14 bytes", {"Kafe", "şğüıöçş", "1234"}, WifiSecurity::Wpa2, false,
       "Parola 8–63 karakter olmalı."},
      {"63 letters, 126 bytes", {"Kafe", [] {
                                   std::string s;
                                   for (int i = 0; i < 63; ++i) s += "ş";
                                   return s;
                                 }(), ""},
       WifiSecurity::Wpa2, false, std::nullopt},
      {"3-digit PIN", {"Kafe", ok, "123"}, WifiSecurity::Wpa2, true, "Duvo PIN'ini girin."},
      {"no PIN needed", {"Kafe", ok, ""}, WifiSecurity::Wpa2, false, std::nullopt},
      {"open, no PIN", {"Kafe", "", ""}, WifiSecurity::Open, false, std::nullopt},
  };
  // Every case starts from a fresh hidden dialog, so nothing carries over from the case before.
  for (const Case& c : cases) {
    WifiCells cells = hidden_dialog(c.typed, c.security);
    WifiProps props = managed_props(c.pin_required);
    // A successful send must store this count in pending; the answer tests show that a result
    // whose count has moved on from it is taken as the awaited answer.
    props.answers = 5;
    // A copy taken first, to prove that a refused send leaves the typed texts alone.
    const WifiCells before = cells;
    const auto sent = submit_connect(cells, props);
    EXPECT_EQ(cells.form_error, c.error) << c.what;
    EXPECT_EQ(sent.has_value(), !c.error) << c.what;
    if (c.error) {
      EXPECT_FALSE(cells.pending) << c.what;
      EXPECT_EQ(cells.ssid_text, before.ssid_text) << c.what;
      EXPECT_EQ(cells.password_text, before.password_text) << c.what;
      EXPECT_EQ(cells.pin_text, before.pin_text) << c.what;
    } else {
      EXPECT_EQ(cells.pending, 5u) << c.what;
    }
  }
}

TEST(WifiConnect, Payloads) {
  // A hidden network's name is trimmed; the PIN goes with it when one is required.
  WifiCells hidden = hidden_dialog({"  Kafe 2 ", "parola12", "4321"}, WifiSecurity::Wpa3);
  // The command's fields run name, password, listed id, PIN, security; the hidden name is trimmed.
  EXPECT_EQ(submit_connect(hidden, managed_props(true)),
            (Command{Command::ConnectNetwork{"Kafe 2", "parola12", std::nullopt, "4321", WifiSecurity::Wpa3}}));

  // A listed network goes as listed, spaces included, with its id; no PIN field, no PIN.
  WifiCells listed;
  // tap_network takes the listed name as it is, spaces included, and with no PIN required the
  // typed 9999 is not sent.
  tap_network(listed, net(" Kafe ", WifiSecurity::Wpa2));
  listed.password_text = "parola12";
  listed.pin_text = "9999";
  EXPECT_EQ(submit_connect(listed, managed_props(false)),
            (Command{Command::ConnectNetwork{" Kafe ", "parola12", "/ap/ Kafe ", std::nullopt, WifiSecurity::Wpa2}}));

  // Open: no password, even with one typed before the security changed.
  WifiCells open = hidden_dialog({"Misafir", "eskiparola", "1234"}, WifiSecurity::Wpa2);
  choose_security(open, WifiSecurity::Open);
  EXPECT_EQ(open.password_text, "eskiparola");  // kept for a change back
  // The security is now Open, so no password goes into the command, even though its text remains.
  EXPECT_EQ(submit_connect(open, managed_props(true)),
            (Command{Command::ConnectNetwork{"Misafir", std::nullopt, std::nullopt, "1234", WifiSecurity::Open}}));

  WifiCells listed_open;
  tap_network(listed_open, net("Misafir", WifiSecurity::Open));
  // Text in the password of a listed open network is not sent either.
  listed_open.password_text = "yazılmış";
  EXPECT_EQ(submit_connect(listed_open, managed_props(false)),
            (Command{Command::ConnectNetwork{"Misafir", std::nullopt, "/ap/Misafir", std::nullopt,
                                             WifiSecurity::Open}}));
}

// submit_connect refuses while another network is joining, and while an earlier send of its own
// still awaits its answer.
TEST(WifiConnect, NothingIsSentWhileNotIdle) {
  WifiCells cells = hidden_dialog({"Kafe", "parola12", ""});
  WifiProps props = managed_props();
  props.connecting = "Ofis";
  EXPECT_FALSE(submit_connect(cells, props));
  props.connecting.reset();
  ASSERT_TRUE(submit_connect(cells, props));
  EXPECT_FALSE(submit_connect(cells, props)) << "the first is awaited";
}

// connect_view derives title, security line, shown fields, chips and keyboard from the dialog, the
// cells and the props together.
TEST(WifiConnect, WhatTheDialogShows) {
  WifiProps props = managed_props(false);
  // A listed open network without a PIN: title, "Açık ağ", the warning and the buttons.
  WifiCells cells;
  tap_network(cells, net("Misafir", WifiSecurity::Open));
  auto view = connect_view(*cells.dialog.get_if<WifiDialog::Connect>(), cells, props);
  EXPECT_EQ(view.title, "Misafir");
  EXPECT_EQ(view.security_line, "Açık ağ");
  // A listed open network with no PIN required has no field to type into, hence no keyboard.
  EXPECT_FALSE(view.fields.any());
  EXPECT_TRUE(view.open_warning);
  EXPECT_TRUE(view.chips.empty());
  EXPECT_EQ(view.input, Input::None);

  open_hidden_network(cells);
  view = connect_view(*cells.dialog.get_if<WifiDialog::Connect>(), cells, props);
  EXPECT_EQ(view.title, "Gizli ağa bağlan");
  EXPECT_EQ(view.security_line, "Güvenlik: WPA2");
  // The hidden dialog shows two fields but not the PIN, since the props require none.
  EXPECT_EQ(view.fields, (ShownFields{true, true, false}));
  EXPECT_EQ(view.chips, (std::vector<SecurityChip>{{WifiSecurity::Wpa2, "WPA2", "Güvenlik WPA2", true},
                                                    {WifiSecurity::Wpa3, "WPA3", "Güvenlik WPA3", false},
                                                    {WifiSecurity::Open, "Açık", "Güvenlik Açık", false}}));
  EXPECT_EQ(view.input, Input::Text);
  EXPECT_EQ(view.keyboard_target, Field::Ssid);
  // The keyboard limit follows the focused field: 32 for the name, 63 for the password and 8 for
  // the PIN.
  EXPECT_EQ(view.keyboard_limit, 32u);

  focus_field(cells, Field::Password);
  view = connect_view(*cells.dialog.get_if<WifiDialog::Connect>(), cells, props);
  EXPECT_EQ(view.keyboard_target, Field::Password);
  EXPECT_EQ(view.keyboard_limit, 63u);

  props.pin_required = true;
  focus_field(cells, Field::Pin);
  view = connect_view(*cells.dialog.get_if<WifiDialog::Connect>(), cells, props);
  EXPECT_TRUE(view.fields.pin);
  EXPECT_EQ(view.input, Input::Pin);
  EXPECT_EQ(view.keyboard_limit, 8u);

  // Waiting: the progress caption and no keyboard.
  cells.pending = 0;
  view = connect_view(*cells.dialog.get_if<WifiDialog::Connect>(), cells, props);
  EXPECT_FALSE(view.idle);
  EXPECT_EQ(view.input, Input::None);
}

// keep_focus_on_shown_field moves the focus off a field that is no longer shown; its second
// argument tells whether the PIN field is shown.
TEST(WifiConnect, TheFocusLeavesAFieldThatDisappears) {
  // Choosing "Açık" while the password has the focus: the keyboard types the name again.
  WifiCells cells = hidden_dialog({"Kafe", "parola12", ""});
  focus_field(cells, Field::Password);
  choose_security(cells, WifiSecurity::Open);
  keep_focus_on_shown_field(cells, false);
  EXPECT_EQ(cells.focus, Field::Ssid);
  auto view = connect_view(*cells.dialog.get_if<WifiDialog::Connect>(), cells, managed_props());
  EXPECT_EQ(view.keyboard_target, Field::Ssid);

  // The PIN field goes when no PIN is required any more: to the password.
  WifiCells listed;
  tap_network(listed, net("Kafe"));
  focus_field(listed, Field::Pin);
  keep_focus_on_shown_field(listed, true);
  EXPECT_EQ(listed.focus, Field::Pin);
  keep_focus_on_shown_field(listed, false);
  EXPECT_EQ(listed.focus, Field::Password);

  // No field at all: nothing to move to, and no keyboard.
  WifiCells open;
  tap_network(open, net("Misafir", WifiSecurity::Open));
  keep_focus_on_shown_field(open, false);
  EXPECT_EQ(open.focus, Field::Pin);
}

// ---- the confirmations ----

TEST(WifiConfirm, ForgetAndTurnOff) {
  // With answers at 2, a confirmed send must store 2 in pending.
  WifiProps props = managed_props(true);
  props.answers = 2;
  WifiCells cells;
  forget(cells, connected(net("Ev")), true);
  ConfirmView view = forget_view(*cells.dialog.get_if<WifiDialog::Forget>(), cells, props);
  EXPECT_EQ(view.title, "“Ev” ağını unut");
  // The text warns of losing the link because the dialog was opened for an active network.
  EXPECT_EQ(view.text, "Bu ağ şu an kullanılıyor. Unutulursa duvo bağlantısını kaybedecek.");
  EXPECT_TRUE(view.pin);
  EXPECT_EQ(view.confirm_label, "Bu ağı unut");
  cells.pin_text = "123";
  // Three digits are refused with the PIN error, and nothing is sent.
  EXPECT_FALSE(confirm_forget(cells, props));
  EXPECT_EQ(cells.form_error, "Duvo PIN'ini girin.");
  cells.pin_text = "1234";
  EXPECT_EQ(confirm_forget(cells, props), (Command{Command::ForgetNetwork{"Ev", "1234"}}));
  EXPECT_EQ(cells.pending, 2u);
  EXPECT_EQ(cells.form_error, "Duvo PIN'ini girin.") << "kept until the answer";
  EXPECT_FALSE(forget_view(*cells.dialog.get_if<WifiDialog::Forget>(), cells, props).idle);

  // The connected network without a PIN: still asked, no PIN field, no PIN sent.
  WifiCells plain;
  // A saved, inactive network is still asked about here because a PIN is required; its text speaks
  // of the saved password instead.
  forget(plain, saved(net("Ofis")), true);
  EXPECT_EQ(forget_view(*plain.dialog.get_if<WifiDialog::Forget>(), plain, props).text,
            "Kayıtlı parola silinir; yeniden bağlanmak için parola gerekir.");
  WifiCells in_use;
  forget(in_use, connected(net("Ev")), false);
  EXPECT_FALSE(forget_view(*in_use.dialog.get_if<WifiDialog::Forget>(), in_use, managed_props(false)).pin);
  EXPECT_EQ(confirm_forget(in_use, managed_props(false)), (Command{Command::ForgetNetwork{"Ev", std::nullopt}}));

  WifiCells off;
  // With Wi-Fi on and a PIN required, the switch opens the TurnOff dialog instead of sending.
  toggle_wifi(off, props);
  view = wifi_off_view(off, props);
  EXPECT_EQ(view.title, "Wi-Fi kapatılsın mı?");
  EXPECT_EQ(view.text, "Ethernet kablosu takılı değilse duvo bağlantısını kaybedecek.");
  EXPECT_EQ(view.confirm_label, "Wi-Fi'yi kapat");
  // The PIN is still empty, so the confirm is refused; the eight digits typed next are accepted.
  EXPECT_FALSE(confirm_wifi_off(off, props));
  EXPECT_EQ(off.form_error, "Duvo PIN'ini girin.");
  off.pin_text = "12345678";
  EXPECT_EQ(confirm_wifi_off(off, props), (Command{Command::SetWifiEnabled{false, "12345678"}}));
  EXPECT_EQ(off.pending, 2u);
}

// ---- answers ----

TEST(WifiAnswers, AFailureKeepsTheDialogAndAllButThePin) {
  WifiCells cells = hidden_dialog({"Kafe", "parola12", "1234"});
  WifiProps props = managed_props(true);
  props.answers = 4;
  ASSERT_TRUE(submit_connect(cells, props));

  // The connect starts: the error is cleared, the count is the same.
  props.connecting = "Kafe";
  props.error.reset();
  // The answer count has not changed, so this is not yet the answer: pending stays and the dialog
  // stays busy.
  apply_command_result(cells, props);
  EXPECT_EQ(cells.pending, 4u);
  EXPECT_FALSE(idle(cells, props));

  props.connecting.reset();
  props.error = "Parola yanlış.";
  // The count moves from 4 to 5, which marks the awaited answer: pending is cleared and the error
  // shown, and only the PIN is emptied.
  props.answers = 5;
  apply_command_result(cells, props);
  EXPECT_FALSE(cells.pending);
  EXPECT_TRUE(cells.dialog.is<WifiDialog::Connect>());
  EXPECT_EQ(cells.form_error, "Parola yanlış.");
  EXPECT_EQ(cells.ssid_text, "Kafe");
  EXPECT_EQ(cells.password_text, "parola12");
  EXPECT_EQ(cells.pin_text, "");
  EXPECT_TRUE(idle(cells, props));

  // Another try that succeeds: closed, password emptied.
  cells.pin_text = "1234";
  // A new send clears the previous error.
  ASSERT_TRUE(submit_connect(cells, props));
  EXPECT_FALSE(cells.form_error);
  props.error.reset();
  // A new count with no error is a success: the dialog closes and both secrets are emptied.
  props.answers = 6;
  apply_command_result(cells, props);
  EXPECT_FALSE(cells.dialog.open());
  EXPECT_FALSE(cells.pending);
  EXPECT_EQ(cells.password_text, "");
  EXPECT_EQ(cells.pin_text, "");
}

// With nothing pending, an answer with a new count and an error leaves every cell as it was,
// compared whole.
TEST(WifiAnswers, AnAnswerNobodyAwaitsChangesNothing) {
  WifiCells cells = hidden_dialog({"Kafe", "parola12", "1234"});
  cells.form_error = "Ağ adını girin.";
  const WifiCells before = cells;
  WifiProps props = managed_props(true);
  props.answers = 9;
  props.error = "Ağ bulunamadı.";
  apply_command_result(cells, props);
  EXPECT_EQ(cells, before);
}

// close_dialog drops pending, so the answer that arrives later is not taken as this dialog's own.
TEST(WifiAnswers, CancellingWhileWaitingForgetsTheAnswer) {
  WifiCells cells = hidden_dialog({"Kafe", "parola12", "1234"});
  WifiProps props = managed_props(true);
  ASSERT_TRUE(submit_connect(cells, props));
  close_dialog(cells);
  EXPECT_FALSE(cells.pending);
  EXPECT_FALSE(cells.dialog.open());
  EXPECT_TRUE(idle(cells, props));
  props.answers = 1;
  props.error = "Zaman aşımı.";
  apply_command_result(cells, props);
  EXPECT_FALSE(cells.form_error);
  EXPECT_EQ(cells.password_text, "parola12") << "kept until the next dialog opens";
  // Opening the next dialog is what clears the texts left behind.
  tap_network(cells, net("Ofis"));
  EXPECT_EQ(cells.password_text, "");
  EXPECT_EQ(cells.pin_text, "");
}

// ---- the view model on a real state cell and command queue ----

struct Page {
  // Qt keeps one application object per process and needs argc and argv to stay valid for its
  // lifetime, hence the statics; the instance check lets every Page after the first reuse the same
  // application.
  Page() {
    static int argc = 1;
    static char name[] = "pos_app_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);
    // The command queue sends into the idle controller and the bridge reads its state; the model
    // attaches to both last, once they are wired.
    commands.set_sender(till.ui().sender());
    bridge.attach(till.ui().state(), pos_app::platform::PlatformKind::Kiosk);
    model.attach(&bridge, &commands);
  }

  controller::StateSender& state() { return till.state(); }
  // Each test calls this after changing state, so that the model sees the change.
  void settle() { bridge.refresh(); }
  // Takes the commands sent so far, so each call returns only those sent since the call before.
  std::vector<Command> received() {
    return till.take_all();
  }

  // Supplies the state the bridge reads and receives the commands the queue sends.
  IdleController till;
  pos_app::ui::Commands commands;
  pos_app::app::StateBridge bridge;
  WifiModel model;
};

// Runs a whole connect through the model: the typed texts reach the command, a failed answer keeps
// all but the PIN, and a success clears both.
TEST(WifiModel, TypedTextsReachTheCommandAndTheAnswerClearsThem) {
  Page page;
  NetworkStatus status;
  status.managed = true;
  status.wifi_enabled = true;
  page.state().open_network_screen(true);
  page.state().set_network_and_list(status, {net("Kafe"), saved(net("Ofis"))});
  page.settle();
  ASSERT_EQ(page.model.rows()->count(), 2);

  page.model.tapNetwork(page.model.rows()->keyAt(0));
  // Tapping the unsaved row opens a dialog with the keyboard on the password, as for any secured
  // network.
  EXPECT_EQ(page.model.dialog_kind(), 1);
  EXPECT_EQ(page.model.keyboard_target(), page.model.password());
  page.model.password()->set_value(QString::fromUtf8("şifre-123"));
  page.model.focusField(2);
  // The PIN is set on its field directly, so submitConnect reads both texts from the model's
  // fields.
  page.model.pin()->set_value("2468");
  page.model.submitConnect();
  auto sent = page.received();
  ASSERT_EQ(sent.size(), 1u);
  // The password keeps its Turkish letters through QString and back to UTF-8.
  EXPECT_EQ(sent[0], (Command{Command::ConnectNetwork{"Kafe", "şifre-123", "/ap/Kafe", "2468", WifiSecurity::Wpa2}}));
  EXPECT_FALSE(page.model.dialog_map().value("idle").toBool());

  // Joining starts without an answer, so pending keeps the count taken at the send, 0 on a fresh
  // state.
  page.state().set_connecting("Kafe");
  page.settle();
  EXPECT_EQ(page.model.cells().pending, 0u);
  // Finishing with an error is the awaited answer: the dialog stays open and shows the error,
  // keeping the password while the PIN is emptied.
  page.state().finish_network_command("Parola yanlış.");
  page.settle();
  EXPECT_EQ(page.model.dialog_kind(), 1);
  EXPECT_EQ(page.model.dialog_map().value("error").toString(), "Parola yanlış.");
  EXPECT_EQ(page.model.password()->value(), QString::fromUtf8("şifre-123"));
  EXPECT_EQ(page.model.pin()->value(), "");

  page.model.pin()->set_value("2468");
  page.model.submitConnect();
  ASSERT_EQ(page.received().size(), 1u);
  // A success closes the dialog and empties both fields.
  page.state().finish_network_command(std::nullopt);
  page.settle();
  EXPECT_EQ(page.model.dialog_kind(), 0);
  EXPECT_EQ(page.model.password()->value(), "");
  EXPECT_EQ(page.model.pin()->value(), "");

  // A saved network joins at once; the press on the row reaches the queue as it is.
  page.model.tapNetwork(page.model.rows()->keyAt(1));
  EXPECT_EQ(page.received(), (std::vector<Command>{Command::ConnectSavedNetwork{"Ofis"}}));
  EXPECT_EQ(page.model.dialog_kind(), 0);
}

// Choosing Open while the password has the focus hides that field, moves the keyboard back to the
// name and leaves the typed password out of the command.
TEST(WifiModel, ChoosingAnOpenNetworkMovesTheKeyboardOffThePassword) {
  Page page;
  page.state().open_network_screen(false);
  page.settle();
  page.model.openHiddenNetwork();
  EXPECT_EQ(page.model.keyboard_target(), page.model.ssid());
  page.model.ssid()->set_value("Misafir");
  page.model.focusField(1);
  EXPECT_EQ(page.model.keyboard_target(), page.model.password());
  page.model.password()->set_value("yazilmis");
  page.model.chooseSecurity(static_cast<int>(WifiSecurity::Open));
  EXPECT_FALSE(page.model.dialog_map().value("passwordShown").toBool());
  EXPECT_EQ(page.model.dialog_map().value("input").toInt(), 1);
  EXPECT_EQ(page.model.keyboard_target(), page.model.ssid());
  page.model.submitConnect();
  // No PIN goes out, as no snapshot has made one required.
  EXPECT_EQ(page.received(), (std::vector<Command>{Command::ConnectNetwork{
                                 "Misafir", std::nullopt, std::nullopt, std::nullopt, WifiSecurity::Open}}));
}

// A kiosk that opened the screen while pairing (no PIN known yet) asks for the PIN as soon as a
// snapshot brings one, and stops asking when a later snapshot has none.
TEST(WifiModel, ThePinFollowsTheLoadedSnapshot) {
  Page page;
  page.state().open_network_screen(false);
  page.settle();
  page.model.openHiddenNetwork();
  EXPECT_FALSE(page.model.dialog_map().value("pinShown").toBool());

  auto with_pin = std::make_shared<pos_core::Snapshot>();
  with_pin->device.pin_hash = "$argon2id$v=19$m=65536,t=3,p=4$c2FsdHNhbHQ$aGFzaGhhc2g";
  // Setting a snapshot with a pin_hash and settling shows the PIN field on the dialog already
  // open.
  page.state().set_snapshot_state(with_pin);
  page.settle();
  EXPECT_TRUE(page.model.dialog_map().value("pinShown").toBool());
  page.model.ssid()->set_value("Misafir");
  page.model.password()->set_value("parola-123");
  page.model.submitConnect();
  // Without the PIN the send is refused, and the error appears in the dialog map.
  EXPECT_TRUE(page.received().empty());
  EXPECT_EQ(page.model.dialog_map().value("error").toString(), QString::fromUtf8("Duvo PIN'ini girin."));
  page.model.pin()->set_value("2468");
  page.model.submitConnect();
  EXPECT_EQ(page.received(), (std::vector<Command>{Command::ConnectNetwork{
                                 "Misafir", "parola-123", std::nullopt, "2468", WifiSecurity::Wpa2}}));
  page.model.closeDialog();

  // Forgetting and switching off ask for it too.
  NetworkStatus status;
  status.managed = true;
  status.wifi_enabled = true;
  page.state().set_network_and_list(status, {saved(net("Ofis"))});
  page.settle();
  // With the PIN required, switching Wi-Fi off opens a confirmation and sends nothing.
  page.model.toggleWifi();
  EXPECT_TRUE(page.received().empty());
  EXPECT_EQ(page.model.dialog_kind(), 3);
  EXPECT_TRUE(page.model.dialog_map().value("pinShown").toBool());
  page.model.closeDialog();

  // A fresh Snapshot carries no pin_hash, so the next switch-off is sent at once, with no PIN.
  page.state().set_snapshot_state(std::make_shared<pos_core::Snapshot>());
  page.settle();
  page.model.toggleWifi();
  EXPECT_EQ(page.received(), (std::vector<Command>{Command::SetWifiEnabled{false, std::nullopt}}));
}

}  // namespace
