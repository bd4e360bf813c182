// The launch screen's view: logo, progress bar with its percentage, the one-line tip,
// the delayed step message, the download figures and the modal tips panel with one or two
// buttons. It only knows how to show things; `UIEnter` turns the launch events into calls
// on it, and the launch tasks never touch it.
//
//   view->SetProgress(0.35f);                               // bar and "35%"
//   view->ShowTips(BuildinTextId::NetworkError, [] { Platform::Quit(); });
//   view->ShowTips(title, content, "Retry", "Cancel", retry, quit);
//
// Elements come from the scene ("logo", "progressBar", ... as {"ref": path} fields, the
// two logo pictures as sprite fields), or from a designed layout: a "layout" field naming
// an object template (such as "Engine/Launch/LaunchScreen") is instantiated under the
// view's object when it wakes, and every element the scene left unnamed is found in it by
// its layout name ("Logo", "Progress/Bar", "Progress/Percent", "Progress/Download", "Tip",
// "Step", "Panel", "Panel/Window/Title", ".../Content", ".../Confirm", ".../Confirm/Label",
// ".../Cancel", ".../Cancel/Label", ".../Close"). A "title" field is written to the
// layout's "Title" text. Any element may be missing, and what it would show is then
// dropped; a layout that cannot be loaded is logged as an error. Panel buttons run their callback after
// hiding the panel; a panel shown again replaces the callbacks of the previous one.
//
// Thread affinity: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/objects/Component.h"
#include "platform/engine/resources/Sprite.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
}  // namespace engine

class UILaunch : public engine::Component {
public:
    /// A panel button's action, run on the main thread after the panel is hidden; may be empty.
    using Callback = std::function<void()>;
    /// Seconds between `ShowProgressStepLater` and the message showing.
    static constexpr float ProgressStepDelay = 8.0f;
    /// Seconds the layout's backdrop takes to dissolve when the screen closes.
    static constexpr float DissolveSeconds = 0.6f;

    /// The scene's elements; `Deserialize` fills them from the scene's fields.
    struct Elements {
        std::shared_ptr<const engine::Sprite> logoSprite;   ///< The logo of an international build.
        std::shared_ptr<const engine::Sprite> logoSprite_;  ///< The logo of a domestic build.
        engine::Image* logo = nullptr;                      ///< Shows the logo picture.
        engine::Image* progressBar = nullptr;               ///< The progress bar; its fill is the progress.
        engine::Text* progressTip = nullptr;                ///< The percentage beside the bar.
        engine::Text* progressStepTip = nullptr;            ///< The delayed step message.
        engine::GameObject* tipsPanel = nullptr;            ///< The modal panel, shown and hidden as a whole.
        engine::Text* tipsTxt = nullptr;                    ///< The one-line tip under the bar.
        engine::Text* tipPanelTitleTxt = nullptr;           ///< The panel's title (two-button panel only).
        engine::Text* tipPanelContentTxt = nullptr;         ///< The panel's content.
        engine::Button* oneBtnTipConfirmBtn = nullptr;      ///< The panel's confirm button.
        engine::Button* oneBtnTipCancelBtn = nullptr;  ///< The panel's cancel button (two-button panel only).
        /// The panel's close button, which acts as cancel (two-button panel only).
        engine::Button* oneBtnTipCloseBtn = nullptr;
        engine::Text* oneBtnTipConfirmTxt = nullptr;  ///< The confirm button's label.
        engine::Text* oneBtnTipCancelTxt = nullptr;   ///< The cancel button's label.
        /// The download figures line (bytes, rate, time left); optional.
        engine::Text* downloadStatsTxt = nullptr;
        /// The game's name under the logo; optional.
        engine::Text* titleTxt = nullptr;
    };

    /// The bar's current fill (0 without a bar).
    float Progress() const;
    /// Fill = `progress`; percentage = the whole number of progress * 100 followed by "%".
    void SetProgress(float progress);
    /// Empties the step message and shows `msg` there `ProgressStepDelay` seconds later.
    void ShowProgressStepLater(std::string msg);
    /// Sets the one-line tip under the bar; does nothing without a tip element.
    void SetTips(std::string text);
    /// The download figures line ("" hides the figures).
    void SetDownloadStats(std::string text);

    /// The one-button panel: content = built-in text `strIndex`, confirm button centred
    /// and labelled with the built-in confirm text, no title, no cancel or close button;
    /// the button hides the panel, then calls `callBack` (if any).
    void ShowTips(int strIndex, Callback callBack);
    /// The same panel with the content `content`.
    void ShowTips(std::string content, Callback callBack);
    /// The two-button panel.
    void ShowTips(std::string title, std::string content, std::string confirmBtnText,
                  std::string cancelBtnText, Callback confirmCallback, Callback cancelCallback);

    /// Whether the panel is shown, and its texts (for the application's log and for
    /// answering panels without a person).
    bool IsPanelShown() const;
    /// The panel's title text; "" when the title is hidden (the one-button panel) or missing.
    std::string PanelTitle() const;
    /// The panel's content text; "" without a content element. Holds the last panel's text after it was
    /// hidden.
    std::string PanelContent() const;
    /// Whether the cancel button is part of the shown panel (two-button panel).
    bool PanelHasCancel() const;
    /// Makes the shown two-button panel's confirm wait `seconds` (of real time): a press
    /// does nothing meanwhile (the button stays in its place, so keys and clicks keep
    /// their meaning) and its label reads "<label> (<seconds left>)". 0 or less: at once.
    void SetConfirmCountdown(int seconds);
    /// Whether the panel is shown and its confirm can be pressed (no countdown running).
    bool PanelConfirmReady() const;
    /// Marks the shown panel as a failure panel with support code `code` ("" for none);
    /// every panel shown clears it.
    void SetPanelSupportCode(std::string code) { _supportCode = std::move(code); }
    /// The shown panel's support code; "" for a panel that is not a failure panel.
    const std::string& PanelSupportCode() const { return _supportCode; }
    /// Presses the panel's confirm button as a click would; false when the button is not
    /// there or cannot be clicked, or its countdown runs.
    bool PressConfirm();
    /// Presses the panel's cancel button as a click would; false when the button is not
    /// there or cannot be clicked.
    bool PressCancel();

    /// Removes the screen: the view's object (and with it `UIEnter`'s listeners) is
    /// destroyed at once. With a layout whose backdrop has a material, the layout moves
    /// out to a scene root of its own, its elements hide, the material's "_Dissolve" runs
    /// from 0 to 1 over `DissolveSeconds` of game time, and the layout then destroys
    /// itself. A second call does nothing.
    void Close();

    /// Binds the elements (the scene does it through `Deserialize`).
    void Bind(Elements elements) { _elements = std::move(elements); }
    /// The elements bound by `Bind` or `Deserialize`; any pointer may be null.
    const Elements& GetElements() const { return _elements; }

    /// The view's creation: the layout instantiated and bound (when the scene names one;
    /// its backdrop's "_Dissolve" back at 0, since the material is shared),
    /// logo picture by `ProjectConfig::IsInternational` (the layout's own picture stays
    /// when the scene gives none), the confirm
    /// button's horizontal position remembered, the panel hidden.
    void Awake() override;
    /// Counts down the delayed step message and the confirm's countdown.
    void Update() override;
    void Deserialize(const engine::ComponentFields& fields) override;

private:
    void InstantiateLayout();
    void SetConfirmX(float x);
    void SetPanelHandlers(engine::Button* button, Callback callback, bool waitsForCountdown = false);
    void ResetPanel();
    void UpdateConfirmCountdown();

    Elements _elements;
    std::string _layout;  ///< The layout template's resource path; "" for none.
    std::string _title;
    engine::GameObject* _layoutRoot = nullptr;  ///< The instantiated layout (a child of this object).
    bool _closing = false;
    std::string _progressStepMessage;
    float _progressStepShowWaitTime = 0.0f;
    float _confirmBtnX = 0.0f;
    std::string _supportCode;
    std::string _confirmLabel;     ///< The confirm's label while its countdown runs.
    double _confirmReadyAt = -1;   ///< Real time the countdown ends; < 0: none running.
    int _confirmShownSeconds = 0;  ///< The seconds the label shows.
};
