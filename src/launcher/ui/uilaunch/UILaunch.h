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
// two logo pictures as sprite fields); any of them may be missing, and what it would show
// is then dropped. Panel buttons run their callback after hiding the panel; a panel shown
// again replaces the callbacks of the previous one.
//
// Thread affinity: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/resources/Sprite.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
}  // namespace engine

class UILaunch : public engine::Component {
public:
    using Callback = std::function<void()>;
    /// Seconds between `ShowProgressStepLater` and the message showing.
    static constexpr float ProgressStepDelay = 8.0f;

    /// The scene's elements; `Deserialize` fills them from the scene's fields.
    struct Elements {
        std::shared_ptr<const engine::Sprite> logoSprite;
        std::shared_ptr<const engine::Sprite> logoSprite_;
        engine::Image* logo = nullptr;
        engine::Image* progressBar = nullptr;
        engine::Text* progressTip = nullptr;
        engine::Text* progressStepTip = nullptr;
        engine::GameObject* tipsPanel = nullptr;
        engine::Text* tipsTxt = nullptr;
        engine::Text* tipPanelTitleTxt = nullptr;
        engine::Text* tipPanelContentTxt = nullptr;
        engine::Button* oneBtnTipConfirmBtn = nullptr;
        engine::Button* oneBtnTipCancelBtn = nullptr;
        engine::Button* oneBtnTipCloseBtn = nullptr;
        engine::Text* oneBtnTipConfirmTxt = nullptr;
        engine::Text* oneBtnTipCancelTxt = nullptr;
        /// The download figures line (bytes, rate, time left); optional.
        engine::Text* downloadStatsTxt = nullptr;
    };

    /// The bar's current fill (0 without a bar).
    float Progress() const;
    /// Fill = `progress`; percentage = the whole number of progress * 100 followed by "%".
    void SetProgress(float progress);
    /// Empties the step message and shows `msg` there `ProgressStepDelay` seconds later.
    void ShowProgressStepLater(std::string msg);
    void SetTips(std::string text);
    /// The download figures line ("" hides the figures).
    void SetDownloadStats(std::string text);

    /// The one-button panel: content = built-in text `strIndex`, confirm button centred,
    /// no title, no cancel or close button; the button hides the panel, then calls
    /// `callBack` (if any).
    void ShowTips(int strIndex, Callback callBack);
    /// The two-button panel.
    void ShowTips(std::string title, std::string content, std::string confirmBtnText,
                  std::string cancelBtnText, Callback confirmCallback, Callback cancelCallback);

    /// Whether the panel is shown, and its texts (for the application's log and for
    /// answering panels without a person).
    bool IsPanelShown() const;
    std::string PanelTitle() const;
    std::string PanelContent() const;
    /// Whether the cancel button is part of the shown panel (two-button panel).
    bool PanelHasCancel() const;
    /// Presses the panel's confirm or cancel button as a click would; false when the
    /// button is not there or cannot be clicked.
    bool PressConfirm();
    bool PressCancel();

    /// Binds the elements (the scene does it through `Deserialize`).
    void Bind(Elements elements) { _elements = std::move(elements); }
    const Elements& GetElements() const { return _elements; }

    /// The view's creation: logo picture by `ProjectConfig::IsInternational`, the confirm
    /// button's horizontal position remembered, the panel hidden.
    void Awake() override;
    /// Counts down the delayed step message.
    void Update() override;
    void Deserialize(const engine::ComponentFields& fields) override;

private:
    void SetConfirmX(float x);
    void SetPanelHandlers(engine::Button* button, Callback callback);

    Elements _elements;
    std::string _progressStepMessage;
    float _progressStepShowWaitTime = 0.0f;
    float _confirmBtnX = 0.0f;
};
