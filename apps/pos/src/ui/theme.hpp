#pragma once
// The till's look in one place: the palette, the font family and weights, and the sizes of
// the shared widgets. C++ reads the palette constants; QML reads the `Theme` singleton.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>

#include "interaction/hover.hpp"

namespace pos_app::ui {

namespace palette {
using Rgba = interaction::Rgba;
inline constexpr Rgba primary{0xB4, 0x47, 0x00};
inline constexpr Rgba ink{0x1C, 0x19, 0x17};
inline constexpr Rgba grey{0x78, 0x71, 0x6C};
inline constexpr Rgba border{0xE7, 0xE5, 0xE4};
inline constexpr Rgba white{0xFF, 0xFF, 0xFF};
inline constexpr Rgba background{0xFA, 0xF8, 0xF5};
inline constexpr Rgba amber{0xB4, 0x53, 0x09};
inline constexpr Rgba green{0x15, 0x80, 0x3D};
inline constexpr Rgba red{0xB9, 0x1C, 0x1C};
// Light fills behind what stands out: a marked row (ticked, being joined) or the update banner.
inline constexpr Rgba highlight_fill{0xFF, 0xF7, 0xED};
// A red banner (the bill closed elsewhere).
inline constexpr Rgba alert_fill{0xFE, 0xE2, 0xE2};
// A line that no longer counts (a voided item).
inline constexpr Rgba muted_fill{0xF5, 0xF5, 0xF4};
// A warning box and its text (the open-network warning).
inline constexpr Rgba warning_fill{0xFE, 0xF3, 0xC7};
inline constexpr Rgba warning_ink{0x78, 0x35, 0x0F};
// Ink's alpha where it dims the screen behind a card.
inline constexpr std::uint8_t backdrop_alpha = 150;
}  // namespace palette

// One tap is one action. How long after a press that acted the second press of a double tap
// is looked for: longer than the gap between the two presses of a double tap, shorter than a
// deliberate second tap.
inline constexpr std::chrono::milliseconds tap_guard{500};
// How near the first press the second one lands: about a fingertip, in logical pixels. Two
// elements that are worked one after the other on purpose (a chip, then the submit) lie
// farther apart than this.
inline constexpr double tap_radius = 40;

inline QColor to_qcolor(interaction::Rgba c) { return QColor(c.r, c.g, c.b, c.a); }
inline interaction::Rgba from_qcolor(const QColor& c) {
  const QColor rgb = c.toRgb();
  return interaction::Rgba{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                           static_cast<std::uint8_t>(rgb.blue()), static_cast<std::uint8_t>(rgb.alpha())};
}

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // Palette.
  Q_PROPERTY(QColor primary MEMBER primary_ CONSTANT)
  Q_PROPERTY(QColor ink MEMBER ink_ CONSTANT)
  Q_PROPERTY(QColor grey MEMBER grey_ CONSTANT)
  Q_PROPERTY(QColor border MEMBER border_ CONSTANT)
  Q_PROPERTY(QColor white MEMBER white_ CONSTANT)
  Q_PROPERTY(QColor background MEMBER background_ CONSTANT)
  Q_PROPERTY(QColor amber MEMBER amber_ CONSTANT)
  Q_PROPERTY(QColor green MEMBER green_ CONSTANT)
  Q_PROPERTY(QColor red MEMBER red_ CONSTANT)
  Q_PROPERTY(QColor highlightFill MEMBER highlight_fill_ CONSTANT)
  Q_PROPERTY(QColor alertFill MEMBER alert_fill_ CONSTANT)
  Q_PROPERTY(QColor mutedFill MEMBER muted_fill_ CONSTANT)
  Q_PROPERTY(QColor warningFill MEMBER warning_fill_ CONSTANT)
  Q_PROPERTY(QColor warningInk MEMBER warning_ink_ CONSTANT)
  // The dimmed screen behind a card (a dialog, the shortcuts list).
  Q_PROPERTY(QColor backdrop MEMBER backdrop_ CONSTANT)
  Q_PROPERTY(QColor shortcutsBackdrop MEMBER backdrop_ CONSTANT)

  // Fonts: faces are chosen by family "Inter" and weight; Noto Sans fills missing glyphs.
  Q_PROPERTY(QString fontFamily MEMBER font_family_ CONSTANT)
  Q_PROPERTY(int weightRegular MEMBER weight_regular_ CONSTANT)
  Q_PROPERTY(int weightMedium MEMBER weight_medium_ CONSTANT)
  Q_PROPERTY(int weightSemiBold MEMBER weight_semi_bold_ CONSTANT)
  Q_PROPERTY(int weightBold MEMBER weight_bold_ CONSTANT)

  // Pressable elements.
  Q_PROPERTY(qreal touchHeight MEMBER touch_height_ CONSTANT)
  Q_PROPERTY(qreal focusRingWidth MEMBER focus_ring_width_ CONSTANT)
  Q_PROPERTY(int tapGuardMs MEMBER tap_guard_ms_ CONSTANT)
  Q_PROPERTY(qreal tapRadius MEMBER tap_radius_ CONSTANT)

  // Button and Chip.
  Q_PROPERTY(qreal buttonMinWidth MEMBER button_min_width_ CONSTANT)
  Q_PROPERTY(qreal buttonPaddingX MEMBER button_padding_x_ CONSTANT)
  Q_PROPERTY(qreal buttonRadius MEMBER button_radius_ CONSTANT)
  Q_PROPERTY(qreal buttonBorderWidth MEMBER button_border_width_ CONSTANT)
  Q_PROPERTY(qreal buttonFontSize MEMBER button_font_size_ CONSTANT)
  Q_PROPERTY(qreal chipBorderWidth MEMBER chip_border_width_ CONSTANT)
  Q_PROPERTY(qreal chipFontSize MEMBER chip_font_size_ CONSTANT)

  // Switch.
  Q_PROPERTY(qreal switchWidth MEMBER switch_width_ CONSTANT)
  Q_PROPERTY(qreal switchHeight MEMBER switch_height_ CONSTANT)
  Q_PROPERTY(qreal switchPadding MEMBER switch_padding_ CONSTANT)
  Q_PROPERTY(qreal switchRadius MEMBER switch_radius_ CONSTANT)
  Q_PROPERTY(qreal switchKnob MEMBER switch_knob_ CONSTANT)

  // Connection pill.
  Q_PROPERTY(qreal pillHeight MEMBER pill_height_ CONSTANT)
  Q_PROPERTY(qreal pillPaddingX MEMBER pill_padding_x_ CONSTANT)
  Q_PROPERTY(qreal pillSpacing MEMBER pill_spacing_ CONSTANT)
  Q_PROPERTY(qreal pillDot MEMBER pill_dot_ CONSTANT)
  Q_PROPERTY(qreal pillFontSize MEMBER pill_font_size_ CONSTANT)

  // Empty state.
  Q_PROPERTY(qreal emptyStateSpacing MEMBER empty_state_spacing_ CONSTANT)
  Q_PROPERTY(qreal emptyStateTitleSize MEMBER empty_state_title_size_ CONSTANT)
  Q_PROPERTY(qreal emptyStateHintSize MEMBER empty_state_hint_size_ CONSTANT)

  // Keys and key panels.
  Q_PROPERTY(qreal keyHeight MEMBER key_height_ CONSTANT)
  Q_PROPERTY(qreal keyRadius MEMBER key_radius_ CONSTANT)
  Q_PROPERTY(qreal keyFontSize MEMBER key_font_size_ CONSTANT)
  Q_PROPERTY(qreal keyboardPaddingTop MEMBER keyboard_padding_top_ CONSTANT)
  Q_PROPERTY(qreal keyboardPaddingRight MEMBER keyboard_padding_right_ CONSTANT)
  Q_PROPERTY(qreal keyboardPaddingBottom MEMBER keyboard_padding_bottom_ CONSTANT)
  Q_PROPERTY(qreal keyboardPaddingLeft MEMBER keyboard_padding_left_ CONSTANT)
  Q_PROPERTY(qreal keyboardSpacing MEMBER keyboard_spacing_ CONSTANT)
  Q_PROPERTY(qreal keypadSpacing MEMBER keypad_spacing_ CONSTANT)

  // Text field.
  Q_PROPERTY(qreal fieldSpacing MEMBER field_spacing_ CONSTANT)
  Q_PROPERTY(qreal fieldCaptionSize MEMBER field_caption_size_ CONSTANT)
  Q_PROPERTY(qreal fieldHeight MEMBER field_height_ CONSTANT)
  Q_PROPERTY(qreal fieldPaddingX MEMBER field_padding_x_ CONSTANT)
  Q_PROPERTY(qreal fieldRadius MEMBER field_radius_ CONSTANT)
  Q_PROPERTY(qreal fieldTextSize MEMBER field_text_size_ CONSTANT)
  Q_PROPERTY(qreal fieldBorderWidth MEMBER field_border_width_ CONSTANT)
  Q_PROPERTY(qreal fieldFocusedBorderWidth MEMBER field_focused_border_width_ CONSTANT)
  Q_PROPERTY(qreal caretWidth MEMBER caret_width_ CONSTANT)
  Q_PROPERTY(qreal caretHeight MEMBER caret_height_ CONSTANT)
  Q_PROPERTY(qreal caretGap MEMBER caret_gap_ CONSTANT)

  // Shortcuts list.
  Q_PROPERTY(qreal overlayCardWidth MEMBER overlay_card_width_ CONSTANT)
  Q_PROPERTY(qreal overlayPadding MEMBER overlay_padding_ CONSTANT)
  Q_PROPERTY(qreal overlayRadius MEMBER overlay_radius_ CONSTANT)
  Q_PROPERTY(qreal overlaySpacing MEMBER overlay_spacing_ CONSTANT)
  Q_PROPERTY(qreal overlayTitleSize MEMBER overlay_title_size_ CONSTANT)
  Q_PROPERTY(qreal overlayRowHeight MEMBER overlay_row_height_ CONSTANT)
  Q_PROPERTY(qreal overlayRowTextSize MEMBER overlay_row_text_size_ CONSTANT)
  // Between a row's 1 px border and its texts.
  Q_PROPERTY(qreal overlayRowInset MEMBER overlay_row_inset_ CONSTANT)
  // The least room kept around the card in a low window.
  Q_PROPERTY(qreal overlayMargin MEMBER overlay_margin_ CONSTANT)
  Q_PROPERTY(qreal keyCapPaddingY MEMBER key_cap_padding_y_ CONSTANT)
  Q_PROPERTY(qreal keyCapPaddingX MEMBER key_cap_padding_x_ CONSTANT)
  Q_PROPERTY(qreal keyCapRadius MEMBER key_cap_radius_ CONSTANT)
  Q_PROPERTY(qreal keyCapTextSize MEMBER key_cap_text_size_ CONSTANT)

 public:
  explicit Theme(QObject* parent = nullptr) : QObject(parent) {}

 private:
  QColor primary_ = to_qcolor(palette::primary);
  QColor ink_ = to_qcolor(palette::ink);
  QColor grey_ = to_qcolor(palette::grey);
  QColor border_ = to_qcolor(palette::border);
  QColor white_ = to_qcolor(palette::white);
  QColor background_ = to_qcolor(palette::background);
  QColor amber_ = to_qcolor(palette::amber);
  QColor green_ = to_qcolor(palette::green);
  QColor red_ = to_qcolor(palette::red);
  QColor highlight_fill_ = to_qcolor(palette::highlight_fill);
  QColor alert_fill_ = to_qcolor(palette::alert_fill);
  QColor muted_fill_ = to_qcolor(palette::muted_fill);
  QColor warning_fill_ = to_qcolor(palette::warning_fill);
  QColor warning_ink_ = to_qcolor(palette::warning_ink);
  QColor backdrop_ = QColor(palette::ink.r, palette::ink.g, palette::ink.b, palette::backdrop_alpha);

  QString font_family_ = QStringLiteral("Inter");
  int weight_regular_ = 400;
  int weight_medium_ = 500;
  int weight_semi_bold_ = 600;
  int weight_bold_ = 700;

  qreal touch_height_ = 52;
  qreal focus_ring_width_ = 3;
  int tap_guard_ms_ = static_cast<int>(tap_guard.count());
  qreal tap_radius_ = tap_radius;

  qreal button_min_width_ = 104;
  qreal button_padding_x_ = 20;
  qreal button_radius_ = 26;
  qreal button_border_width_ = 1.5;
  qreal button_font_size_ = 18;
  qreal chip_border_width_ = 1;
  qreal chip_font_size_ = 17;

  qreal switch_width_ = 72;
  qreal switch_height_ = 40;
  qreal switch_padding_ = 4;
  qreal switch_radius_ = 20;
  qreal switch_knob_ = 32;

  qreal pill_height_ = 40;
  qreal pill_padding_x_ = 14;
  qreal pill_spacing_ = 8;
  qreal pill_dot_ = 10;
  qreal pill_font_size_ = 16;

  qreal empty_state_spacing_ = 12;
  qreal empty_state_title_size_ = 32;
  qreal empty_state_hint_size_ = 20;

  qreal key_height_ = 56;
  qreal key_radius_ = 12;
  qreal key_font_size_ = 22;
  qreal keyboard_padding_top_ = 14;
  qreal keyboard_padding_right_ = 16;
  qreal keyboard_padding_bottom_ = 18;
  qreal keyboard_padding_left_ = 16;
  qreal keyboard_spacing_ = 8;
  qreal keypad_spacing_ = 10;

  qreal field_spacing_ = 6;
  qreal field_caption_size_ = 15;
  qreal field_height_ = 56;
  qreal field_padding_x_ = 16;
  qreal field_radius_ = 12;
  qreal field_text_size_ = 22;
  qreal field_border_width_ = 1.5;
  qreal field_focused_border_width_ = 2.5;
  qreal caret_width_ = 2;
  qreal caret_height_ = 26;
  qreal caret_gap_ = 2;

  qreal overlay_card_width_ = 620;
  qreal overlay_padding_ = 32;
  qreal overlay_radius_ = 24;
  qreal overlay_spacing_ = 14;
  qreal overlay_title_size_ = 28;
  qreal overlay_row_height_ = 38;
  qreal overlay_row_text_size_ = 17;
  qreal overlay_row_inset_ = 12;
  qreal overlay_margin_ = 16;
  qreal key_cap_padding_y_ = 3;
  qreal key_cap_padding_x_ = 10;
  qreal key_cap_radius_ = 8;
  qreal key_cap_text_size_ = 15;
};

}  // namespace pos_app::ui
