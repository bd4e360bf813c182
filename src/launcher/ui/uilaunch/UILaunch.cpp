/*
 * Draws the launch screen from element pointers that arrive in two passes: `Deserialize` takes
 * what the scene names, then `Awake` instantiates the layout and fills only the pointers still
 * null. After that, every call writes straight to the elements and skips the missing ones. The
 * `ShowTips` calls share one panel: each resets the panel's state, rewrites its texts and replaces
 * its button listeners, so a support code or a countdown has to be set after the panel is shown.
 * `Update` drives the two timers, the delayed step message on frame time and the confirm countdown
 * on real time.
 */
#include "launcher/ui/uilaunch/UILaunch.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/ComponentFields.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "platform/tween/Tween.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/plugins/globalization/BuildinTextId.h"
#include "zelk/plugins/globalization/Globalizer.h"

using zelk::client::ProjectConfig;
using zelk::client::plugins::globalization::BuildinTextId;
using zelk::client::plugins::globalization::Globalizer;

namespace {

// The launch scene names the component.
[[maybe_unused]] const bool registered = (engine::ComponentRegistry::Register<UILaunch>("UILaunch"), true);

void SetText(engine::Text* text, std::string value) {
    if (text != nullptr)
        text->SetText(std::move(value));
}

// Switches the whole object rather than the component, so hiding a button takes its child label
// with it.
void SetShown(engine::Component* element, bool shown) {
    if (element != nullptr && element->GetGameObject() != nullptr)
        element->GetGameObject()->SetActive(shown);
}

// Reads the element's own active flag, not that of its parents: an element inside a hidden panel
// still counts as shown here. `PanelHasCancel` therefore also asks `IsPanelShown`.
bool Shown(const engine::Component* element) {
    return element != nullptr && element->GetGameObject() != nullptr &&
           element->GetGameObject()->ActiveSelf();
}

// The object at `path` ("a/b") under `root`; null when a step is missing.
engine::GameObject* FindPath(engine::GameObject* root, std::string_view path) {
    // Goes down one name per turn. "Panel/Window/Title" looks up "Panel" and leaves
    // "Window/Title", then "Window", then "Title", which has no slash and so empties the path. A
    // missing child makes `at` null and ends the loop; an empty path returns `root` itself.
    engine::GameObject* at = root;
    while (at != nullptr && !path.empty()) {
        const auto slash = path.find('/');
        at = at->FindChild(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return at;
}

// Binds `element` to the component of its layout name unless the scene bound it already.
template <class T>
void BindByName(T*& element, engine::GameObject* root, std::string_view path) {
    // A pointer set by the scene wins over the layout's element of the same role.
    if (element != nullptr)
        return;
    if (engine::GameObject* object = FindPath(root, path))
        element = object->GetComponent<T>();
}

}  // namespace

float UILaunch::Progress() const {
    return _elements.progressBar != nullptr ? _elements.progressBar->FillAmount() : 0.0f;
}

void UILaunch::SetProgress(float progress) {
    if (_elements.progressBar != nullptr)
        _elements.progressBar->SetFillAmount(progress);
    // The percentage is made from the value passed in, not read back from the bar, so it is right
    // even when no bar is bound.
    SetText(_elements.progressTip, std::to_string(launch_detail::WholePercent(progress)) + "%");
}

// Holds a single message: a second call replaces the waiting text and starts the full delay again.
// An empty `msg` just clears the line, since `Update` skips empty messages.
void UILaunch::ShowProgressStepLater(std::string msg) {
    SetText(_elements.progressStepTip, "");
    _progressStepMessage = std::move(msg);
    _progressStepShowWaitTime = ProgressStepDelay;
}

void UILaunch::SetTips(std::string text) {
    SetText(_elements.tipsTxt, std::move(text));
}

void UILaunch::SetDownloadStats(std::string text) {
    // The emptiness test has to come before the text is moved away on the next line.
    SetShown(_elements.downloadStatsTxt, !text.empty());
    SetText(_elements.downloadStatsTxt, std::move(text));
}

void UILaunch::ShowTips(int strIndex, Callback callBack) {
    const Globalizer* globalizer = Globalizer::Instance();
    ShowTips(globalizer != nullptr ? globalizer->GetBuildinGlobalizationText(strIndex) : std::string(),
             std::move(callBack));
}

void UILaunch::ShowTips(std::string content, Callback callBack) {
    // Drops the support code and any countdown of the previous panel, which would otherwise carry
    // over to this one.
    ResetPanel();
    if (_elements.tipsPanel != nullptr)
        _elements.tipsPanel->SetActive(true);
    SetShown(_elements.tipPanelTitleTxt, false);
    SetShown(_elements.oneBtnTipCancelBtn, false);
    SetShown(_elements.oneBtnTipCloseBtn, false);
    // The one-button panel moves confirm to x = 0; the two-button panel puts it back at the
    // position `Awake` remembered.
    SetConfirmX(0.0f);
    SetText(_elements.tipPanelContentTxt, std::move(content));
    const Globalizer* globalizer = Globalizer::Instance();
    SetText(_elements.oneBtnTipConfirmTxt,
            globalizer != nullptr ? globalizer->GetBuildinGlobalizationText(BuildinTextId::BtnConfirm)
                                  : std::string());
    // Leaves `waitsForCountdown` at false, so this button's listener never checks the countdown.
    SetPanelHandlers(_elements.oneBtnTipConfirmBtn, std::move(callBack));
}

void UILaunch::ShowTips(std::string title, std::string content, std::string confirmBtnText,
                        std::string cancelBtnText, Callback confirmCallback, Callback cancelCallback) {
    ResetPanel();
    if (_elements.tipsPanel != nullptr)
        _elements.tipsPanel->SetActive(true);
    SetShown(_elements.tipPanelTitleTxt, true);
    SetShown(_elements.oneBtnTipCancelBtn, true);
    SetShown(_elements.oneBtnTipCloseBtn, true);
    SetConfirmX(_confirmBtnX);
    SetText(_elements.tipPanelTitleTxt, std::move(title));
    SetText(_elements.tipPanelContentTxt, std::move(content));
    SetText(_elements.oneBtnTipConfirmTxt, std::move(confirmBtnText));
    SetText(_elements.oneBtnTipCancelTxt, std::move(cancelBtnText));
    // Only confirm waits for a countdown; cancel and close act at any time. The cancel callback is
    // copied for the first of the two buttons and moved into the second, so both run the same
    // action.
    SetPanelHandlers(_elements.oneBtnTipConfirmBtn, std::move(confirmCallback), true);
    SetPanelHandlers(_elements.oneBtnTipCancelBtn, cancelCallback);
    SetPanelHandlers(_elements.oneBtnTipCloseBtn, std::move(cancelCallback));
}

// Asks for the state in the hierarchy, so a panel under an inactive parent does not count as
// shown.
bool UILaunch::IsPanelShown() const {
    return _elements.tipsPanel != nullptr && _elements.tipsPanel->ActiveInHierarchy();
}

// Depends on the title's own flag only, so after a two-button panel is hidden its title can still
// be read here.
std::string UILaunch::PanelTitle() const {
    return Shown(_elements.tipPanelTitleTxt) ? _elements.tipPanelTitleTxt->GetText() : std::string();
}

std::string UILaunch::PanelContent() const {
    return _elements.tipPanelContentTxt != nullptr ? _elements.tipPanelContentTxt->GetText() : std::string();
}

bool UILaunch::PanelHasCancel() const {
    return IsPanelShown() && Shown(_elements.oneBtnTipCancelBtn);
}

void UILaunch::ResetPanel() {
    _supportCode.clear();
    _confirmReadyAt = -1;
}

// Call it after `ShowTips`, which writes the label saved here and clears any countdown. With
// "Retry" and 5 seconds the label becomes "Retry (5)" and the end time is now + 5.
void UILaunch::SetConfirmCountdown(int seconds) {
    engine::Button* button = _elements.oneBtnTipConfirmBtn;
    if (seconds <= 0 || button == nullptr)
        return;
    _confirmLabel = _elements.oneBtnTipConfirmTxt != nullptr ? _elements.oneBtnTipConfirmTxt->GetText() : "";
    _confirmReadyAt = engine::Time::RealtimeSinceStartup() + seconds;
    _confirmShownSeconds = seconds;
    SetText(_elements.oneBtnTipConfirmTxt, _confirmLabel + " (" + std::to_string(seconds) + ")");
}

bool UILaunch::PanelConfirmReady() const {
    return IsPanelShown() && _confirmReadyAt < 0;
}

void UILaunch::UpdateConfirmCountdown() {
    if (_confirmReadyAt < 0)
        return;
    // Measured against a fixed end time instead of summed per frame, so slow frames do not stretch
    // the wait.
    const double left = _confirmReadyAt - engine::Time::RealtimeSinceStartup();
    if (left <= 0) {
        // The negative value is what marks the countdown as over for `PanelConfirmReady`,
        // `PressConfirm` and the button's listener; the plain label returns with it.
        _confirmReadyAt = -1;
        SetText(_elements.oneBtnTipConfirmTxt, _confirmLabel);
        return;
    }
    // Rounds up, so the label never reads 0 while the button still waits: 4.8 seconds left shows
    // 5, 4.0 shows 4, 0.3 shows 1. The text is rewritten only when that number changes, not on
    // every frame.
    const int shown = static_cast<int>(std::ceil(left));
    if (shown != _confirmShownSeconds) {
        _confirmShownSeconds = shown;
        SetText(_elements.oneBtnTipConfirmTxt, _confirmLabel + " (" + std::to_string(shown) + ")");
    }
}

bool UILaunch::PressConfirm() {
    // Tests the countdown before clicking, because the listener would swallow the press while
    // `Click` could still report it as done.
    return _confirmReadyAt < 0 && _elements.oneBtnTipConfirmBtn != nullptr &&
           _elements.oneBtnTipConfirmBtn->Click();
}

bool UILaunch::PressCancel() {
    return _elements.oneBtnTipCancelBtn != nullptr && _elements.oneBtnTipCancelBtn->Click();
}

// Runs from `Awake` before anything uses the elements. When the template is missing or gives no
// object, the elements bound by the scene stay as they are and `_layoutRoot` stays null, which
// makes `Close` skip the dissolve.
void UILaunch::InstantiateLayout() {
    auto layout = engine::Resources::Load<engine::ObjectTemplate>(_layout);
    if (!layout) {
        engine::Debug::LogError("UILaunch: the launch screen layout \"" + _layout + "\" is missing");
        return;
    }
    engine::GameObject* root = layout->Instantiate(GetGameObject());
    if (root == nullptr)
        return;
    _layoutRoot = root;
    // The material is shared and an earlier `Close` leaves "_Dissolve" at 1, so a new screen has
    // to set it back to 0.
    if (const auto* backdrop = root->GetComponent<engine::Image>();
        backdrop != nullptr && backdrop->GetMaterial())
        backdrop->GetMaterial()->SetFloat("_Dissolve", 0.0f);
    Elements& e = _elements;
    BindByName(e.logo, root, "Logo");
    BindByName(e.progressBar, root, "Progress/Bar");
    BindByName(e.progressTip, root, "Progress/Percent");
    BindByName(e.downloadStatsTxt, root, "Progress/Download");
    BindByName(e.tipsTxt, root, "Tip");
    BindByName(e.progressStepTip, root, "Step");
    BindByName(e.titleTxt, root, "Title");
    if (e.tipsPanel == nullptr)
        e.tipsPanel = FindPath(root, "Panel");
    BindByName(e.tipPanelTitleTxt, root, "Panel/Window/Title");
    BindByName(e.tipPanelContentTxt, root, "Panel/Window/Content");
    BindByName(e.oneBtnTipConfirmBtn, root, "Panel/Window/Confirm");
    BindByName(e.oneBtnTipConfirmTxt, root, "Panel/Window/Confirm/Label");
    BindByName(e.oneBtnTipCancelBtn, root, "Panel/Window/Cancel");
    BindByName(e.oneBtnTipCancelTxt, root, "Panel/Window/Cancel/Label");
    BindByName(e.oneBtnTipCloseBtn, root, "Panel/Window/Close");
    // The figures show once there are some.
    if (e.downloadStatsTxt != nullptr && e.downloadStatsTxt->GetText().empty())
        SetShown(e.downloadStatsTxt, false);
}

void UILaunch::Close() {
    if (_closing)
        return;
    // Set before anything is taken apart, so a second call can neither start another dissolve nor
    // destroy the object again.
    _closing = true;
    auto* backdrop = _layoutRoot != nullptr ? _layoutRoot->GetComponent<engine::Image>() : nullptr;
    std::shared_ptr<engine::Material> material = backdrop != nullptr ? backdrop->GetMaterial() : nullptr;
    if (material) {
        // The backdrop outlives the view as a root of its own, which removes itself once
        // dissolved; the view and its listeners go at once.
        engine::GameObject* layout = _layoutRoot;
        // Has to happen before the view's object is destroyed below; as its child, the layout
        // would go with it. Only the children are deactivated, because the root carries the
        // backdrop image that is still to be seen dissolving.
        layout->SetParent(nullptr);
        for (std::size_t i = 0; i < layout->ChildCount(); ++i)
            layout->GetChild(i)->SetActive(false);
        material->SetFloat("_Dissolve", 0.0f);
        // The callback holds the material by shared pointer and captures nothing of the view,
        // which is gone by the time it runs. The step that reaches 1 destroys the layout.
        tween::Tween::To(*backdrop, 0.0f, 1.0f, DissolveSeconds, [material, layout](float value) {
            material->SetFloat("_Dissolve", value);
            if (value >= 1.0f)
                engine::Object::Destroy(layout);
        });
        _layoutRoot = nullptr;
    }
    engine::Object::Destroy(GetGameObject());
}

void UILaunch::Awake() {
    // The layout comes first, since the title, logo, confirm button and panel handled below may
    // all be found in it.
    if (!_layout.empty())
        InstantiateLayout();
    if (!_title.empty())
        SetText(_elements.titleTxt, _title);
    // A null sprite leaves the picture the logo element already has; otherwise the element is
    // resized to the new sprite.
    const auto& logoSprite = ProjectConfig::IsInternational() ? _elements.logoSprite : _elements.logoSprite_;
    if (_elements.logo != nullptr && logoSprite) {
        _elements.logo->SetSprite(logoSprite);
        _elements.logo->SetNativeSize();
    }
    if (_elements.oneBtnTipConfirmBtn != nullptr) {
        if (const auto* rect = _elements.oneBtnTipConfirmBtn->GetComponent<engine::RectTransform>()) {
            // Must be read before the first one-button panel moves the button to 0.
            _confirmBtnX = rect->AnchoredPosition().x;
        }
    }
    if (_elements.tipsPanel != nullptr)
        _elements.tipsPanel->SetActive(false);
}

void UILaunch::Update() {
    // Comes before the early return below, which is taken on most frames and would otherwise stop
    // the countdown.
    UpdateConfirmCountdown();
    if (_progressStepShowWaitTime <= 0.0f || _progressStepMessage.empty())
        return;
    // Once the wait drops to 0 or less the message is written once, and later frames return above
    // until `ShowProgressStepLater` sets a new wait.
    _progressStepShowWaitTime -= engine::Time::DeltaTime();
    if (_progressStepShowWaitTime <= 0.0f)
        SetText(_elements.progressStepTip, _progressStepMessage);
}

void UILaunch::Deserialize(const engine::ComponentFields& fields) {
    Elements e;
    e.logoSprite = fields.GetSprite("logoSprite");
    e.logoSprite_ = fields.GetSprite("logoSprite_");
    e.logo = fields.GetComponent<engine::Image>("logo");
    e.progressBar = fields.GetComponent<engine::Image>("progressBar");
    e.progressTip = fields.GetComponent<engine::Text>("progressTip");
    e.progressStepTip = fields.GetComponent<engine::Text>("progressStepTip");
    e.tipsPanel = fields.GetObject("tipsPanel");
    e.tipsTxt = fields.GetComponent<engine::Text>("tipsTxt");
    e.tipPanelTitleTxt = fields.GetComponent<engine::Text>("tipPanelTitleTxt");
    e.tipPanelContentTxt = fields.GetComponent<engine::Text>("tipPanelContentTxt");
    e.oneBtnTipConfirmBtn = fields.GetComponent<engine::Button>("oneBtnTipConfirmBtn");
    e.oneBtnTipCancelBtn = fields.GetComponent<engine::Button>("oneBtnTipCancelBtn");
    e.oneBtnTipCloseBtn = fields.GetComponent<engine::Button>("oneBtnTipCloseBtn");
    e.oneBtnTipConfirmTxt = fields.GetComponent<engine::Text>("oneBtnTipConfirmTxt");
    e.oneBtnTipCancelTxt = fields.GetComponent<engine::Text>("oneBtnTipCancelTxt");
    e.downloadStatsTxt = fields.GetComponent<engine::Text>("downloadStatsTxt");
    e.titleTxt = fields.GetComponent<engine::Text>("titleTxt");
    // Replaces the whole set of elements, so a field the scene does not give ends up null and is
    // left for the layout to fill. This and the two strings below have to be in place before
    // `Awake` reads them.
    Bind(std::move(e));
    _layout = fields.GetString("layout");
    _title = fields.GetString("title");
}

void UILaunch::SetConfirmX(float x) {
    if (_elements.oneBtnTipConfirmBtn == nullptr)
        return;
    if (auto* rect = _elements.oneBtnTipConfirmBtn->GetComponent<engine::RectTransform>()) {
        // Changes x only; the button keeps its current height.
        rect->SetAnchoredPosition({x, rect->AnchoredPosition().y});
    }
}

void UILaunch::SetPanelHandlers(engine::Button* button, Callback callback, bool waitsForCountdown) {
    if (button == nullptr)
        return;
    // Without this, the actions of earlier panels would pile up on the button and run together
    // with the new one.
    button->RemoveAllClickListeners();
    engine::GameObject* panel = _elements.tipsPanel;
    // The button is part of this view's object: the view outlives its listeners.
    button->AddClickListener([this, panel, waitsForCountdown, callback = std::move(callback)] {
        if (waitsForCountdown && _confirmReadyAt >= 0)
            return;  // the key stays where it is on the screen; it acts once the countdown ends
        // The panel is hidden before the callback runs, so a panel that the callback itself shows
        // is not hidden again right after.
        if (panel != nullptr)
            panel->SetActive(false);
        if (callback)
            callback();
    });
}
