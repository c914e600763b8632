// Script-visible names of the UI toolkit and the event system: RectTransform, Canvas, CanvasGroup,
// CanvasScaler, GraphicRaycaster, Graphic, Image, RawImage, Text, Font, Selectable, Button, Toggle,
// ToggleGroup, Slider, InputField, Dropdown, ScrollRect, LayoutElement, the layout groups,
// ContentSizeFitter, Mask, RectMask2D, EventSystem, RaycastResult, ExecuteEvents,
// RectTransformUtility, LayoutRebuilder and the UI events (UIEvent...). See docs/lua-api.md.
//
// Left out on purpose: the mesh and canvas rebuild hooks (Graphic.Rebuild / SetVerticesDirty /
// mesh, Canvas.UpdateCanvas / ForceUpdateCanvases); the canvases run those themselves.
#include "engine/LuaExports.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/HostError.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"
#include "luabind/Luabind.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Class tables of static helpers.
struct RectTransformUtilityApi {};
// LayoutRebuilder is a namespace, which cannot be a template argument of Bind, so this empty type
// stands for its table. It has no state and no instance is made of it here.
struct LayoutRebuilderApi {};
// Kept apart from the other empty types so that Bind gets a distinct type for each table of static
// functions.
struct ExecuteEventsApi {};

// ---- UI events as script values ----

// A control's event as scripts hold it (button.onClick): a weak reference to the control and the
// way to its event, so a script that keeps the value past the control's life gets a clear error
// rather than a dangling event.
template <class E>
struct EventRef {
    // Set by EventOf from the control that holds the event. Get asks it again on each call, so an
    // EventRef may outlive the control.
    Ref<Component> owner;
    // A plain function pointer is enough because AccessEvent carries the class and the member as
    // template arguments. Get calls it without a null test, so a usable EventRef has to come from
    // EventOf, which fills both fields.
    E* (*access)(Component&) = nullptr;
    // Finds the event anew on each call: owner to component, component to control, control to
    // member. The reference it returns points into the control, so use it at once, as the
    // functions of EventOps do, and do not store it.
    E& Get() const {
        Component* c = owner.get();
        // This test has to come before the call below, which dereferences the component. A script
        // that saved button.onClick and uses it after the button is gone ends up here.
        if (!c) throw HostError("attempt to use the event of a destroyed UI control");
        return *access(*c);
    }
};

// Turns a component back into its control class C and returns the address of the event member M.
// Each pair of class and member gives its own function with the same shape, E* (Component&), which
// is what lets EventRef hold it as a simple pointer whatever the control class is.
template <class C, auto M>
auto* AccessEvent(Component& c) {
    // The reference form of dynamic_cast throws std::bad_cast when the component is not a C.
    // References built by EventOf do not meet that case, since their owner was a C when they were
    // made.
    return &(dynamic_cast<C&>(c).*M);
}
// Getter behind the event properties of the controls. EventOf<Button, &Button::onClick> takes a
// Button and returns an EventRef for the type of onClick. Each read of the property builds a new
// small value, but two reads on one button lead to the same event, so a listener added through one
// can be removed through the other.
template <class C, auto M>
auto EventOf(C& control) {
    using E = std::remove_reference_t<decltype(std::declval<C&>().*M)>;
    // E comes from the member itself: the expression control.*M has a reference type, and the
    // reference is stripped so that EventRef can form E*. If M's type changes, the matching
    // BindEvent call in RegisterEngineUiLua has to change with it.
    return EventRef<E>{Ref<Component>(static_cast<Component*>(&control)), &AccessEvent<C, M>};
}

// Declared without a body on purpose of the specialization below: it takes a UIEvent apart into
// its argument types. Using BindEvent with another kind of type stops at compile time.
template <class E>
struct EventOps;
// The functions scripts call on an event, for one list of argument types A. They are static and
// take the EventRef first, so the binding can treat them as methods of the script value:
// event:AddListener(fn) becomes Add(event, fn).
template <class... A>
struct EventOps<UIEvent<A...>> {
    using R = EventRef<UIEvent<A...>>;
    using Listener = typename UIEvent<A...>::Listener;
    // Adds a listener (a script function); the same function added twice is called twice.
    static void Add(const R& r, Listener fn) {
        // Tested before the control is looked up, so a missing function gives this message even
        // when the control is already destroyed.
        if (!fn) throw HostError("AddListener: a function is required");
        r.Get().AddListener(std::move(fn));
    }
    // Removes every listener equal to `fn` (added with the same script function).
    static void Remove(const R& r, Listener fn) {
        // An empty function is ignored rather than reported, unlike in Add. The control is not
        // looked up in that case, so no error is raised for a destroyed control either.
        if (fn) r.Get().RemoveListener(fn);
    }
    // Goes through Get like the others, so calling it on the event of a destroyed control is an
    // error and not a silent success.
    static void RemoveAll(const R& r) { r.Get().RemoveAllListeners(); }
    // The parameters follow A exactly: an event of bool is invoked with one bool, an event with an
    // empty list takes none. For const std::string& the text is passed on by reference. This runs
    // the event alone and does not itself set the control's value, so invoking a slider's
    // onValueChanged with 0.5 does not move the slider by itself.
    static void Invoke(const R& r, A... args) { r.Get().Invoke(args...); }
    // Narrowed to int for the script side. It is bound as a read-only property, so scripts write
    // event.listenerCount without a call.
    static int Count(const R& r) { return int(r.Get().ListenerCount()); }
};

// Creates the script class for one event signature. Controls whose events have the same UIEvent
// type share that class, so it is bound once per signature and not once per control.
template <class E>
void BindEvent(luabind::State& lua, const char* name) {
    using O = EventOps<E>;
    // The word template before each member is required because the type returned by Bind depends
    // on E. Without it the compiler would read the following < as a comparison.
    lua.Bind<EventRef<E>>(name)
        .template Method<&O::Add>("AddListener")
        .template Method<&O::Remove>("RemoveListener")
        .template Method<&O::RemoveAll>("RemoveAllListeners")
        .template Method<&O::Invoke>("Invoke")
        .template ReadOnly<&O::Count>("listenerCount");
}

// ---- rect transforms ----

std::vector<Vector3> Corners(const std::array<Vector3, 4>& a) { return {a.begin(), a.end()}; }
// Goes through Corners, which copies the four points of the std::array into a vector in the same
// order. The result is a snapshot: moving the rectangle later does not change a list a script
// already holds.
std::vector<Vector3> RtWorldCorners(const RectTransform& r) { return Corners(r.GetWorldCorners()); }
// Same conversion as RtWorldCorners, for the corners in the rectangle's own space.
std::vector<Vector3> RtLocalCorners(const RectTransform& r) { return Corners(r.GetLocalCorners()); }

// Scripts have no output parameters, so the success flag and the point come back together as a
// tuple, flag first. A script should test the flag before it uses the point.
std::tuple<bool, Vector2> ScreenToLocal(const RectTransform& rect, Vector2 screen, Camera* cam) {
    Vector2 local;
    // The call reports success through its return value and writes the point into local, which is
    // why local is declared first and passed by reference.
    bool ok = RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, screen, cam, local);
    return {ok, local};
}
// The same reshaping as ScreenToLocal, with a Vector3 because the point is in world space.
std::tuple<bool, Vector3> ScreenToWorld(const RectTransform& rect, Vector2 screen, Camera* cam) {
    Vector3 world;
    // The flag is kept in a variable so that the call has finished writing world before the tuple
    // is built from both.
    bool ok = RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, screen, cam, world);
    return {ok, world};
}
// No output parameter here, so the answer is a plain bool. The wrapper gives the binding a
// function with exactly these three parameters.
bool RectContainsScreenPoint(const RectTransform& rect, Vector2 screen, Camera* cam) {
    return RectTransformUtility::RectangleContainsScreenPoint(rect, screen, cam);
}

// ---- graphics ----

Sprite* ImgSprite(const Image& i) { return i.sprite().get(); }
// Takes the shared pointer by value and moves it on, which hands this share of ownership to
// SetSprite without another count change. The getter above returns a bare pointer, so the two
// sides of the sprite property have different C++ types and need this pair of wrappers.
void ImgSetSprite(Image& i, std::shared_ptr<Sprite> s) { i.SetSprite(std::move(s)); }
// Returns null when no override is set, and does not fall back to the normal sprite here.
Sprite* ImgOverride(const Image& i) { return i.overrideSprite().get(); }
void ImgSetOverride(Image& i, std::shared_ptr<Sprite> s) { i.SetOverrideSprite(std::move(s)); }
// Gives the bare pointer held by the image, or null when it has no texture. Reading the property
// takes no share of ownership at this point.
Texture* RawTexture(const RawImage& r) { return r.texture().get(); }
void RawSetTexture(RawImage& r, std::shared_ptr<Texture> t) { r.SetTexture(std::move(t)); }
// Returns a copy, so a string a script has read stays the same after a later change of the text.
std::string TxtText(const Text& t) { return t.text(); }
void TxtSetText(Text& t, const std::string& s) { t.SetText(s); }
Font* TxtFont(const Text& t) { return t.font().get(); }
// Passes ownership on in the same way as ImgSetSprite. The font is shared, so one font may serve
// many texts.
void TxtSetFont(Text& t, std::shared_ptr<Font> f) { t.SetFont(std::move(f)); }
// Returns the shared pointer itself, where TxtFont returns a bare one, so the caller gets a share
// in the font's lifetime.
std::shared_ptr<Font> DefaultFont() { return Font::Default(); }

// ---- controls ----

Selectable::ColorBlock DefaultColors() { return {}; }
// Returns a copy of the block. Writing button.colors.normalColor = c therefore changes the copy
// and leaves the control as it was. A script has to read the block, change it and assign it back:
// local b = button.colors; b.normalColor = c; button.colors = b.
Selectable::ColorBlock SelColors(const Selectable& s) { return s.colors; }
// Replaces the whole block, including the colors the script did not touch, so a block made with
// ColorBlock.New() brings its default values for those. The field is written directly and nothing
// else is called from here.
void SelSetColors(Selectable& s, const Selectable::ColorBlock& c) { s.colors = c; }
// The argument may be left out in a script, and then counts as true. An explicit false is kept,
// since value_or replaces a missing value and not a false one: g:SetAllTogglesOff() passes true,
// g:SetAllTogglesOff(false) passes false.
void ToggleGroupOff(ToggleGroup& g, std::optional<bool> send) { g.SetAllTogglesOff(send.value_or(true)); }
void ToggleGroupNotify(ToggleGroup& g, Toggle* t) {
    // A nil toggle arrives as a null pointer. It is stopped here with the name of the script
    // function in the message, and the group is not called.
    if (!t) throw HostError("NotifyToggleOn: a toggle is required");
    g.NotifyToggleOn(t);
}

// Both arguments may be left out. New("Easy") gives the text Easy with no image, and New() gives
// an empty text with no image, which is still a valid option.
Dropdown::OptionData NewOption(std::optional<std::string> text, std::optional<std::shared_ptr<Sprite>> image) {
    return {text.value_or(""), image.value_or(nullptr)};
}
// The option shares its sprite; the script gets the bare pointer, which is null for an option
// without an image.
Sprite* OptionImage(const Dropdown::OptionData& o) { return o.image.get(); }
// Changes the option value it is given and nothing more. No dropdown is told about it from here.
void OptionSetImage(Dropdown::OptionData& o, std::shared_ptr<Sprite> s) { o.image = std::move(s); }
// dropdown:AddOptions(list): the list may mix texts and DropdownOptionData values.
void DdAddOptions(Dropdown& d, luabind::LuaTable list) {
    // A missing list is reported before its length is read. An empty table passes this test and
    // simply adds no options.
    if (list.IsNil()) throw HostError("AddOptions: a list of texts or DropdownOptionData is required");
    // Options are collected here first and handed over in one call at the end. If an element is of
    // a wrong type, the error leaves this function before the dropdown has been touched, so a list
    // is added whole or not at all.
    std::vector<Dropdown::OptionData> out;
    // Read once before the loop. In Lua the length of a table with gaps is not well defined, so
    // the list should be a plain sequence without nil elements.
    size_t n = list.Length();
    // Lua sequences start at 1, so i runs from 1 to n inclusive. The same i is used in the error
    // text, which therefore names the position as the script's author counts it.
    for (size_t i = 1; i <= n; ++i) {
        // Taken as an untyped value first because each element may be a text or an option, and the
        // type is tested afterwards.
        luabind::LuaRef v = list.Get<luabind::LuaRef>(int64_t(i));
        // The second test demands a real Lua string. Lua's own conversion rules let a number pass
        // as a string, and this test rules that out: with the list {"Easy", 5} the first element
        // becomes an option without an image, and the second fails with an error naming element 2.
        if (v.Is<std::string>() && v.Type() == LUA_TSTRING) out.push_back({v.As<std::string>(), nullptr});
        else if (v.Is<Dropdown::OptionData>()) out.push_back(v.As<Dropdown::OptionData>());
        else throw HostError("AddOptions: element " + std::to_string(i) + " is neither a text nor a DropdownOptionData");
    }
    // Reached after the whole list has been accepted.
    d.AddOptions(out);
}
Text* DdCaptionText(const Dropdown& d) { return d.captionText(); }

// ---- layout ----

template <class G, auto Field, class V = std::remove_cvref_t<decltype(std::declval<G&>().*Field)>>
struct GroupField {
    // Returns a copy of the field. For padding, a RectOffset, this means group.padding.left = 5
    // changes the copy and the group does not notice. The script has to assign the changed value
    // back, which runs Set.
    static V Get(const G& g) { return g.*Field; }
    // Layout group fields are public data with no setter of their own, so this is where a script's
    // write gets its side effect. SetDirty runs after the field holds the new value, and runs even
    // if the value is the same as before. V is deduced from the field, so one template serves
    // floats, bools, enumerations, vectors and RectOffset.
    static void Set(G& g, V v) {
        g.*Field = v;
        g.SetDirty();
    }
};
// Expands to a property whose getter and setter are the GroupField functions for that field, and
// turns the field name into the script name. For example, GROUP_PROP(GridLayoutGroup, spacing)
// becomes Property<...>("spacing"). It starts with a member name, so it is written after a dot in
// a chain of Bind calls. Renaming the C++ field also renames the script property.
#define GROUP_PROP(G, field) Property<&GroupField<G, &G::field>::Get, &GroupField<G, &G::field>::Set>(#field)

// Does for ContentSizeFitter what GroupField does for groups. It is separate because the fitter is
// not a LayoutGroup and has no SetDirty. The class and the value type are fixed, so the field is
// the one parameter, horizontalFit or verticalFit.
template <auto Field>
struct FitterField {
    // FitMode is a plain enumeration value, so returning a copy loses nothing here.
    static ContentSizeFitter::FitMode Get(const ContentSizeFitter& f) { return f.*Field; }
    // The new mode is stored first and the layout is requested afterwards. The rectangle is not
    // resized inside this call: the mark is picked up in the root canvas's next update, so a
    // script that reads the size right after setting the mode still sees the old one unless it
    // forces a rebuild.
    static void Set(ContentSizeFitter& f, ContentSizeFitter::FitMode v) {
        f.*Field = v;
        // A node without a RectTransform has nothing to lay out. The mode is then stored and no
        // pass is requested.
        if (auto* rt = GetRectTransform(f.node())) LayoutRebuilder::MarkLayoutForRebuild(rt);
    }
};

// The values go into RectOffset in the order the struct declares them: left, right, top, bottom.
// That is not the order of going round the rectangle. New(10, 20, 5, 5) gives horizontal 30 and
// vertical 10.
RectOffset NewRectOffset(int left, int right, int top, int bottom) { return {left, right, top, bottom}; }

// ---- event system ----

std::vector<RaycastResult> EsRaycastAll(const EventSystem& es, Vector2 screenPoint) {
    // A temporary event that exists to carry the point into RaycastAll. Its other fields keep
    // their default values, so it has no link to a real pointer.
    PointerEventData data;
    data.position = screenPoint;
    // RaycastAll writes its hits into this vector, which is then returned by value. If it adds
    // none, the script receives an empty list and not nil.
    std::vector<RaycastResult> out;
    es.RaycastAll(data, out);
    return out;
}
// The pointer id may be left out in a script, and -1 is then passed. An id that is given is passed
// on unchanged, including 0.
bool EsPointerOver(const EventSystem& es, std::optional<int> pointerId) {
    return es.IsPointerOverGameObject(pointerId.value_or(-1));
}
// Gives the engine call a form with a single argument, so that one function can serve both as the
// setter of currentSelectedGameObject and as the SetSelectedGameObject method. A nil node is
// passed on as a null pointer.
void EsSetSelected(EventSystem& es, Node* node) { es.SetSelectedGameObject(node); }
bool ClickNode(Node* node, std::optional<Vector2> position) {
    // Unlike EsSetSelected, a click needs a target, so nil is an error here and Click is not
    // reached.
    if (!node) throw HostError("ExecuteEvents.Click: a node is required");
    // Without a position a default Vector2 is used. The bool from Click is handed back to the
    // script as it is.
    return ExecuteEvents::Click(node, position.value_or(Vector2{}));
}
// RaycastResult offers the node through a method, and this free function presents it as the
// read-only property gameObject.
Node* HitNode(const RaycastResult& r) { return r.node(); }
// May be null, so scripts should be ready for nil before they use the graphic.
Graphic* HitGraphic(const RaycastResult& r) { return r.graphic.get(); }
// Lets scripts read hit.isValid as a value without calling it.
bool HitValid(const RaycastResult& r) { return r.isValid(); }

} // namespace

// Registers the script classes of the toolkit. A base bound in this function comes before the
// classes that name it in Base: Graphic before Image, RawImage and Text; Selectable before the
// controls; LayoutGroup before the concrete groups. Keep that order when adding a class.
// Component, Transform and Asset are named as bases but are not bound here. Property with one
// member pointer binds the field directly, while Property with two functions sends writes through
// the second one.
void engine::RegisterEngineUiLua(luabind::State& lua) {
    // Events of controls.
    BindEvent<UIEvent<>>(lua, "UIEvent");
    BindEvent<UIEvent<bool>>(lua, "UIEventBool");
    BindEvent<UIEvent<float>>(lua, "UIEventFloat");
    BindEvent<UIEvent<int>>(lua, "UIEventInt");
    // The argument type is part of the event's identity, so const std::string& has to be spelled
    // exactly as in the controls' event members. UIEvent<std::string> would be a different type
    // with its own class.
    BindEvent<UIEvent<const std::string&>>(lua, "UIEventString");
    BindEvent<UIEvent<Vector2>>(lua, "UIEventVector2");

    // Enumerations shared by several classes.
    lua.Enum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                        {"UpperCenter", TextAnchor::UpperCenter},
                                        {"UpperRight", TextAnchor::UpperRight},
                                        {"MiddleLeft", TextAnchor::MiddleLeft},
                                        {"MiddleCenter", TextAnchor::MiddleCenter},
                                        {"MiddleRight", TextAnchor::MiddleRight},
                                        {"LowerLeft", TextAnchor::LowerLeft},
                                        {"LowerCenter", TextAnchor::LowerCenter},
                                        {"LowerRight", TextAnchor::LowerRight}});
    // Registered on lua itself although the C++ type is nested in Text, so scripts name it without
    // the Text prefix. Enumerations given to a class with its own Enum call are named through that
    // class.
    lua.Enum<Text::FontStyle>("FontStyle", {{"Normal", Text::FontStyle::Normal},
                                            {"Bold", Text::FontStyle::Bold},
                                            {"Italic", Text::FontStyle::Italic},
                                            {"BoldAndItalic", Text::FontStyle::BoldAndItalic}});
    // Overflow is a value here and also in VerticalWrapMode. They are separate enumerations, one
    // per direction.
    lua.Enum<Text::HorizontalWrapMode>("HorizontalWrapMode", {{"Wrap", Text::HorizontalWrapMode::Wrap},
                                                              {"Overflow", Text::HorizontalWrapMode::Overflow}});
    lua.Enum<Text::VerticalWrapMode>("VerticalWrapMode", {{"Truncate", Text::VerticalWrapMode::Truncate},
                                                          {"Overflow", Text::VerticalWrapMode::Overflow}});
    lua.Enum<RenderMode>("RenderMode", {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                                        {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                                        {"WorldSpace", RenderMode::WorldSpace}});

    // Rectangles.
    lua.Bind<RectTransform>("RectTransform")
        .Base<Transform>()
        .Enum<RectTransform::Edge>("Edge", {{"Left", RectTransform::Edge::Left},
                                            {"Right", RectTransform::Edge::Right},
                                            {"Top", RectTransform::Edge::Top},
                                            {"Bottom", RectTransform::Edge::Bottom}})
        .Enum<RectTransform::Axis>("Axis", {{"Horizontal", RectTransform::Axis::Horizontal},
                                            {"Vertical", RectTransform::Axis::Vertical}})
        .Property<&RectTransform::anchorMin, &RectTransform::SetAnchorMin>("anchorMin")
        .Property<&RectTransform::anchorMax, &RectTransform::SetAnchorMax>("anchorMax")
        .Property<&RectTransform::pivot, &RectTransform::SetPivot>("pivot")
        .Property<&RectTransform::sizeDelta, &RectTransform::SetSizeDelta>("sizeDelta")
        .Property<&RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition>("anchoredPosition")
        .Property<&RectTransform::anchoredPosition3D, &RectTransform::SetAnchoredPosition3D>("anchoredPosition3D")
        .Property<&RectTransform::offsetMin, &RectTransform::SetOffsetMin>("offsetMin")
        .Property<&RectTransform::offsetMax, &RectTransform::SetOffsetMax>("offsetMax")
        .ReadOnly<&RectTransform::rect>("rect")
        .Method<&RectTransform::SetAnchors>("SetAnchors")
        .Method<&RtWorldCorners>("GetWorldCorners")
        .Method<&RtLocalCorners>("GetLocalCorners")
        .Method<&RectTransform::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors")
        .Method<&RectTransform::SetInsetAndSizeFromParentEdge>("SetInsetAndSizeFromParentEdge");
    // Two functions are bound directly because their C++ form suits scripts. The three rectangle
    // tests go through the wrappers above. They are static, so scripts call them with a dot and
    // pass the rectangle as an argument.
    lua.Bind<RectTransformUtilityApi>("RectTransformUtility")
        .Static<&RectTransformUtility::WorldToScreenPoint>("WorldToScreenPoint")
        .Static<&RectTransformUtility::ScreenPointToRay>("ScreenPointToRay")
        .Static<&ScreenToLocal>("ScreenPointToLocalPointInRectangle")
        .Static<&ScreenToWorld>("ScreenPointToWorldPointInRectangle")
        .Static<&RectContainsScreenPoint>("RectangleContainsScreenPoint");

    // Canvases.
    lua.Bind<Canvas>("Canvas")
        .Base<Component>()
        .Property<&Canvas::renderMode>("renderMode")
        .Property<&Canvas::sortingOrder>("sortingOrder")
        .Property<&Canvas::overrideSorting>("overrideSorting")
        .Property<&Canvas::pixelPerfect>("pixelPerfect")
        .Property<&Canvas::planeDistance>("planeDistance")
        .Property<&Canvas::referencePixelsPerUnit>("referencePixelsPerUnit")
        .Property<&Canvas::scaleFactor, &Canvas::SetScaleFactor>("scaleFactor")
        .Property<&Canvas::worldCamera, &Canvas::SetWorldCamera>("worldCamera")
        .ReadOnly<&Canvas::isRootCanvas>("isRootCanvas")
        .ReadOnly<&Canvas::rootCanvas>("rootCanvas")
        .ReadOnly<&Canvas::ScreenSize>("screenSize");
    // alpha is written through SetAlpha, while the other three are written straight to their
    // fields with no further call.
    lua.Bind<CanvasGroup>("CanvasGroup")
        .Base<Component>()
        .Property<&CanvasGroup::alpha, &CanvasGroup::SetAlpha>("alpha")
        .Property<&CanvasGroup::interactable>("interactable")
        .Property<&CanvasGroup::blocksRaycasts>("blocksRaycasts")
        .Property<&CanvasGroup::ignoreParentGroups>("ignoreParentGroups");
    // All of these are plain fields, so a script's write changes the value and calls nothing on
    // the scaler at that moment.
    lua.Bind<CanvasScaler>("CanvasScaler")
        .Base<Component>()
        .Enum<CanvasScaler::ScaleMode>("ScaleMode",
                                       {{"ConstantPixelSize", CanvasScaler::ScaleMode::ConstantPixelSize},
                                        {"ScaleWithScreenSize", CanvasScaler::ScaleMode::ScaleWithScreenSize}})
        .Enum<CanvasScaler::ScreenMatchMode>("ScreenMatchMode",
                                             {{"MatchWidthOrHeight", CanvasScaler::ScreenMatchMode::MatchWidthOrHeight},
                                              {"Expand", CanvasScaler::ScreenMatchMode::Expand},
                                              {"Shrink", CanvasScaler::ScreenMatchMode::Shrink}})
        .Property<&CanvasScaler::uiScaleMode>("uiScaleMode")
        .Property<&CanvasScaler::scaleFactor>("scaleFactor")
        .Property<&CanvasScaler::referenceResolution>("referenceResolution")
        .Property<&CanvasScaler::screenMatchMode>("screenMatchMode")
        .Property<&CanvasScaler::matchWidthOrHeight>("matchWidthOrHeight")
        .Property<&CanvasScaler::referencePixelsPerUnit>("referencePixelsPerUnit");
    lua.Bind<GraphicRaycaster>("GraphicRaycaster")
        .Base<Component>()
        .Property<&GraphicRaycaster::ignoreReversedGraphics>("ignoreReversedGraphics")
        .ReadOnly<&GraphicRaycaster::eventCamera>("eventCamera");
    // Has no members of its own for scripts; they reach what Component offers.
    lua.Bind<RectMask2D>("RectMask2D").Base<Component>();
    lua.Bind<Mask>("Mask").Base<Component>().Property<&Mask::showMaskGraphic>("showMaskGraphic");

    // Graphics.
    lua.Bind<Graphic>("Graphic")
        .Base<Component>()
        .Property<&Graphic::color, &Graphic::SetColor>("color")
        .Property<&Graphic::raycastTarget>("raycastTarget")
        .Property<&Graphic::raycastPadding>("raycastPadding")
        .ReadOnly<&Graphic::rectTransform>("rectTransform")
        .ReadOnly<&Graphic::canvas>("canvas")
        .ReadOnly<&Graphic::mainTexture>("mainTexture")
        .ReadOnly<&Graphic::depth>("depth")
        .Method<&Graphic::GetPixelAdjustedRect>("GetPixelAdjustedRect")
        .Method<&Graphic::SetNativeSize>("SetNativeSize")
        .Method<&Graphic::CrossFadeColor>("CrossFadeColor");
    // Type and FillMethod are nested in the class, which keeps a name as common as Type from
    // clashing with other classes. The two sprite properties use the wrappers that convert between
    // shared and bare pointers. The sizes and hasBorder are read-only.
    lua.Bind<Image>("Image")
        .Base<Graphic>()
        .Enum<Image::Type>("Type", {{"Simple", Image::Type::Simple},
                                    {"Sliced", Image::Type::Sliced},
                                    {"Tiled", Image::Type::Tiled},
                                    {"Filled", Image::Type::Filled}})
        .Enum<Image::FillMethod>("FillMethod", {{"Horizontal", Image::FillMethod::Horizontal},
                                                {"Vertical", Image::FillMethod::Vertical},
                                                {"Radial90", Image::FillMethod::Radial90},
                                                {"Radial180", Image::FillMethod::Radial180},
                                                {"Radial360", Image::FillMethod::Radial360}})
        .Property<&ImgSprite, &ImgSetSprite>("sprite")
        .Property<&ImgOverride, &ImgSetOverride>("overrideSprite")
        .Property<&Image::type, &Image::SetType>("type")
        .Property<&Image::preserveAspect, &Image::SetPreserveAspect>("preserveAspect")
        .Property<&Image::fillCenter, &Image::SetFillCenter>("fillCenter")
        .Property<&Image::fillMethod, &Image::SetFillMethod>("fillMethod")
        .Property<&Image::fillAmount, &Image::SetFillAmount>("fillAmount")
        .Property<&Image::fillClockwise, &Image::SetFillClockwise>("fillClockwise")
        .Property<&Image::fillOrigin, &Image::SetFillOrigin>("fillOrigin")
        .Property<&Image::pixelsPerUnitMultiplier, &Image::SetPixelsPerUnitMultiplier>("pixelsPerUnitMultiplier")
        .ReadOnly<&Image::pixelsPerUnit>("pixelsPerUnit")
        .ReadOnly<&Image::hasBorder>("hasBorder")
        .ReadOnly<&Image::preferredWidth>("preferredWidth")
        .ReadOnly<&Image::preferredHeight>("preferredHeight");
    // The texture goes through RawTexture and RawSetTexture for the same pointer conversion as the
    // sprites of Image.
    lua.Bind<RawImage>("RawImage")
        .Base<Graphic>()
        .Property<&RawTexture, &RawSetTexture>("texture")
        .Property<&RawImage::uvRect, &RawImage::SetUVRect>("uvRect");
    // Default is a static property, so scripts read Font.Default from the class without a call.
    lua.Bind<Font>("Font")
        .Base<Asset>()
        .StaticProperty<&DefaultFont>("Default")
        .ReadOnly<&Font::lineHeight>("lineHeight");
    // These properties write through setters, unlike the plain fields of Canvas. The preferred
    // sizes and fontSizeUsedForBestFit are read-only results. DisplayedLines has a different name
    // in scripts, GetDisplayedLines.
    lua.Bind<Text>("Text")
        .Base<Graphic>()
        .Property<&TxtText, &TxtSetText>("text")
        .Property<&TxtFont, &TxtSetFont>("font")
        .Property<&Text::fontSize, &Text::SetFontSize>("fontSize")
        .Property<&Text::fontStyle, &Text::SetFontStyle>("fontStyle")
        .Property<&Text::lineSpacing, &Text::SetLineSpacing>("lineSpacing")
        .Property<&Text::alignment, &Text::SetAlignment>("alignment")
        .Property<&Text::horizontalOverflow, &Text::SetHorizontalOverflow>("horizontalOverflow")
        .Property<&Text::verticalOverflow, &Text::SetVerticalOverflow>("verticalOverflow")
        .Property<&Text::supportRichText, &Text::SetSupportRichText>("supportRichText")
        .Property<&Text::resizeTextForBestFit, &Text::SetResizeTextForBestFit>("resizeTextForBestFit")
        .Property<&Text::resizeTextMinSize, &Text::SetResizeTextMinSize>("resizeTextMinSize")
        .Property<&Text::resizeTextMaxSize, &Text::SetResizeTextMaxSize>("resizeTextMaxSize")
        .ReadOnly<&Text::preferredWidth>("preferredWidth")
        .ReadOnly<&Text::preferredHeight>("preferredHeight")
        .ReadOnly<&Text::fontSizeUsedForBestFit>("fontSizeUsedForBestFit")
        .Method<&Text::DisplayedLines>("GetDisplayedLines");

    // Controls.
    lua.Bind<Selectable::ColorBlock>("ColorBlock")
        .Static<&DefaultColors>("New")
        .StaticProperty<&DefaultColors>("defaultColorBlock")
        .Property<&Selectable::ColorBlock::normalColor>("normalColor")
        .Property<&Selectable::ColorBlock::highlightedColor>("highlightedColor")
        .Property<&Selectable::ColorBlock::pressedColor>("pressedColor")
        .Property<&Selectable::ColorBlock::selectedColor>("selectedColor")
        .Property<&Selectable::ColorBlock::disabledColor>("disabledColor")
        .Property<&Selectable::ColorBlock::colorMultiplier>("colorMultiplier");
    // colors uses the copying pair SelColors and SelSetColors, so a changed block has to be
    // assigned back. ColorBlock.New() and ColorBlock.defaultColorBlock both return a fresh default
    // block on each use, so changing one of them does not affect later ones.
    lua.Bind<Selectable>("Selectable")
        .Base<Component>()
        .Enum<Selectable::Transition>("Transition", {{"None", Selectable::Transition::None},
                                                     {"ColorTint", Selectable::Transition::ColorTint},
                                                     {"SpriteSwap", Selectable::Transition::SpriteSwap},
                                                     {"Animation", Selectable::Transition::Animation}})
        .Property<&Selectable::interactable, &Selectable::SetInteractable>("interactable")
        .Property<&Selectable::transition>("transition")
        .Property<&SelColors, &SelSetColors>("colors")
        .Property<&Selectable::targetGraphic, &Selectable::SetTargetGraphic>("targetGraphic")
        .ReadOnly<&Selectable::image>("image")
        .Method<&Selectable::IsInteractable>("IsInteractable")
        .Method<&Selectable::Select>("Select");
    // onClick is read-only: a script cannot replace the event, but it can change its listeners
    // through the value it reads, as in button.onClick:AddListener(fn).
    lua.Bind<Button>("Button")
        .Base<Selectable>()
        .ReadOnly<&EventOf<Button, &Button::onClick>>("onClick");
    lua.Bind<ToggleGroup>("ToggleGroup")
        .Base<Component>()
        .Property<&ToggleGroup::allowSwitchOff>("allowSwitchOff")
        .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
        .Method<&ToggleGroup::ActiveToggles>("ActiveToggles")
        .Method<&ToggleGroupOff>("SetAllTogglesOff")
        .Method<&ToggleGroupNotify>("NotifyToggleOn");
    // Assigning isOn goes through SetIsOn. A property has one setter, so SetIsOnWithoutNotify is
    // offered beside it as a method.
    lua.Bind<Toggle>("Toggle")
        .Base<Selectable>()
        .Property<&Toggle::isOn, &Toggle::SetIsOn>("isOn")
        .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify")
        .Property<&Toggle::graphic, &Toggle::SetGraphic>("graphic")
        .Property<&Toggle::group, &Toggle::SetGroup>("group")
        .ReadOnly<&EventOf<Toggle, &Toggle::onValueChanged>>("onValueChanged");
    // The limits, wholeNumbers, value and normalizedValue each have a setter, so a script's write
    // reaches the slider's own code and not the bare field.
    lua.Bind<Slider>("Slider")
        .Base<Selectable>()
        .Enum<Slider::Direction>("Direction", {{"LeftToRight", Slider::Direction::LeftToRight},
                                               {"RightToLeft", Slider::Direction::RightToLeft},
                                               {"BottomToTop", Slider::Direction::BottomToTop},
                                               {"TopToBottom", Slider::Direction::TopToBottom}})
        .Property<&Slider::minValue, &Slider::SetMinValue>("minValue")
        .Property<&Slider::maxValue, &Slider::SetMaxValue>("maxValue")
        .Property<&Slider::wholeNumbers, &Slider::SetWholeNumbers>("wholeNumbers")
        .Property<&Slider::value, &Slider::SetValue>("value")
        .Property<&Slider::normalizedValue, &Slider::SetNormalizedValue>("normalizedValue")
        .Property<&Slider::direction, &Slider::SetDirection>("direction")
        .Property<&Slider::fillRect, &Slider::SetFillRect>("fillRect")
        .Property<&Slider::handleRect, &Slider::SetHandleRect>("handleRect")
        .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify")
        .ReadOnly<&EventOf<Slider, &Slider::onValueChanged>>("onValueChanged");
    // text and characterLimit are written through setters, while contentType, lineType and
    // readOnly are plain fields. The three events are separate members, each with its own
    // listeners.
    lua.Bind<InputField>("InputField")
        .Base<Selectable>()
        .Enum<InputField::ContentType>("ContentType", {{"Standard", InputField::ContentType::Standard},
                                                       {"Autocorrected", InputField::ContentType::Autocorrected},
                                                       {"IntegerNumber", InputField::ContentType::IntegerNumber},
                                                       {"DecimalNumber", InputField::ContentType::DecimalNumber},
                                                       {"Alphanumeric", InputField::ContentType::Alphanumeric},
                                                       {"Name", InputField::ContentType::Name},
                                                       {"EmailAddress", InputField::ContentType::EmailAddress},
                                                       {"Password", InputField::ContentType::Password},
                                                       {"Pin", InputField::ContentType::Pin},
                                                       {"Custom", InputField::ContentType::Custom}})
        .Enum<InputField::LineType>("LineType", {{"SingleLine", InputField::LineType::SingleLine},
                                                 {"MultiLineSubmit", InputField::LineType::MultiLineSubmit},
                                                 {"MultiLineNewline", InputField::LineType::MultiLineNewline}})
        .Property<&InputField::text, &InputField::SetText>("text")
        .Method<&InputField::SetTextWithoutNotify>("SetTextWithoutNotify")
        .Property<&InputField::characterLimit, &InputField::SetCharacterLimit>("characterLimit")
        .Property<&InputField::contentType>("contentType")
        .Property<&InputField::lineType>("lineType")
        .Property<&InputField::readOnly>("readOnly")
        .Property<&InputField::restoreOriginalTextOnEscape>("restoreOriginalTextOnEscape")
        .Property<&InputField::textComponent, &InputField::SetTextComponent>("textComponent")
        .Property<&InputField::placeholder, &InputField::SetPlaceholder>("placeholder")
        .ReadOnly<&InputField::isFocused>("isFocused")
        .Method<&InputField::ActivateInputField>("ActivateInputField")
        .Method<&InputField::DeactivateInputField>("DeactivateInputField")
        .ReadOnly<&EventOf<InputField, &InputField::onValueChanged>>("onValueChanged")
        .ReadOnly<&EventOf<InputField, &InputField::onEndEdit>>("onEndEdit")
        .ReadOnly<&EventOf<InputField, &InputField::onSubmit>>("onSubmit");
    // A value type with no component behind it. Scripts create one with New and pass it to a
    // dropdown, alone or mixed with texts in AddOptions.
    lua.Bind<Dropdown::OptionData>("DropdownOptionData")
        .Static<&NewOption>("New")
        .Property<&Dropdown::OptionData::text>("text")
        .Property<&OptionImage, &OptionSetImage>("image");
    // The script name template is a reserved word in C++, which is why the C++ getter is called
    // templateRect. AddOptions goes through DdAddOptions so that it can accept mixed lists.
    // IsExpanded is a method in C++ but is read in scripts as the property isExpanded.
    lua.Bind<Dropdown>("Dropdown")
        .Base<Selectable>()
        .Property<&Dropdown::options, &Dropdown::SetOptions>("options")
        .Method<&DdAddOptions>("AddOptions")
        .Method<&Dropdown::ClearOptions>("ClearOptions")
        .Property<&Dropdown::value, &Dropdown::SetValue>("value")
        .Method<&Dropdown::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Method<&Dropdown::RefreshShownValue>("RefreshShownValue")
        .Property<&DdCaptionText, &Dropdown::SetCaptionText>("captionText")
        .Property<&Dropdown::captionImage, &Dropdown::SetCaptionImage>("captionImage")
        .Property<&Dropdown::itemText, &Dropdown::SetItemText>("itemText")
        .Property<&Dropdown::itemImage, &Dropdown::SetItemImage>("itemImage")
        .Property<&Dropdown::templateRect, &Dropdown::SetTemplate>("template")
        .Method<&Dropdown::Show>("Show")
        .Method<&Dropdown::Hide>("Hide")
        .ReadOnly<&Dropdown::IsExpanded>("isExpanded")
        .ReadOnly<&EventOf<Dropdown, &Dropdown::onValueChanged>>("onValueChanged");
    // SetNormalizedPosition is overloaded, and the address of an overloaded function is ambiguous
    // as a template argument. Select picks the form that takes one Vector2. The setters for a
    // single direction are named directly because they need no such choice.
    lua.Bind<ScrollRect>("ScrollRect")
        .Base<Component>()
        .Enum<ScrollRect::MovementType>("MovementType", {{"Unrestricted", ScrollRect::MovementType::Unrestricted},
                                                         {"Elastic", ScrollRect::MovementType::Elastic},
                                                         {"Clamped", ScrollRect::MovementType::Clamped}})
        .Property<&ScrollRect::content, &ScrollRect::SetContent>("content")
        .Property<&ScrollRect::viewport, &ScrollRect::SetViewport>("viewport")
        .Property<&ScrollRect::horizontal>("horizontal")
        .Property<&ScrollRect::vertical>("vertical")
        .Property<&ScrollRect::movementType>("movementType")
        .Property<&ScrollRect::elasticity>("elasticity")
        .Property<&ScrollRect::inertia>("inertia")
        .Property<&ScrollRect::decelerationRate>("decelerationRate")
        .Property<&ScrollRect::scrollSensitivity>("scrollSensitivity")
        .Property<&ScrollRect::velocity, &ScrollRect::SetVelocity>("velocity")
        .Property<&ScrollRect::normalizedPosition, luabind::Select<void(Vector2)>(&ScrollRect::SetNormalizedPosition)>(
            "normalizedPosition")
        .Property<&ScrollRect::horizontalNormalizedPosition, &ScrollRect::SetHorizontalNormalizedPosition>(
            "horizontalNormalizedPosition")
        .Property<&ScrollRect::verticalNormalizedPosition, &ScrollRect::SetVerticalNormalizedPosition>(
            "verticalNormalizedPosition")
        .Method<&ScrollRect::StopMovement>("StopMovement")
        .ReadOnly<&EventOf<ScrollRect, &ScrollRect::onValueChanged>>("onValueChanged");

    // Layout.
    lua.Bind<LayoutElement>("LayoutElement")
        .Base<Component>()
        .Property<&LayoutElement::ignoreLayout, &LayoutElement::SetIgnoreLayout>("ignoreLayout")
        .Property<&LayoutElement::minWidth, &LayoutElement::SetMinWidth>("minWidth")
        .Property<&LayoutElement::minHeight, &LayoutElement::SetMinHeight>("minHeight")
        .Property<&LayoutElement::preferredWidth, &LayoutElement::SetPreferredWidth>("preferredWidth")
        .Property<&LayoutElement::preferredHeight, &LayoutElement::SetPreferredHeight>("preferredHeight")
        .Property<&LayoutElement::flexibleWidth, &LayoutElement::SetFlexibleWidth>("flexibleWidth")
        .Property<&LayoutElement::flexibleHeight, &LayoutElement::SetFlexibleHeight>("flexibleHeight")
        .Property<&LayoutElement::layoutPriority, &LayoutElement::SetLayoutPriority>("layoutPriority");
    // The four sides are plain fields with no link back to a group, so changing them does not
    // request a layout. Assign the offset to group.padding for that. horizontal and vertical are
    // computed from the sides on each read and cannot be set.
    lua.Bind<RectOffset>("RectOffset")
        .Static<&NewRectOffset>("New")
        .Property<&RectOffset::left>("left")
        .Property<&RectOffset::right>("right")
        .Property<&RectOffset::top>("top")
        .Property<&RectOffset::bottom>("bottom")
        .ReadOnly<&RectOffset::horizontal>("horizontal")
        .ReadOnly<&RectOffset::vertical>("vertical");
    // The class leaves the SetLayout functions unimplemented, so no object is just a LayoutGroup.
    // It is bound so that the concrete groups inherit padding and childAlignment from one place,
    // with writes that request a layout.
    lua.Bind<LayoutGroup>("LayoutGroup")
        .Base<Component>()
        .GROUP_PROP(LayoutGroup, padding)
        .GROUP_PROP(LayoutGroup, childAlignment);
    // Also an abstract step in the chain. It carries the properties shared by the horizontal and
    // vertical groups, so that they are listed once.
    lua.Bind<HorizontalOrVerticalLayoutGroup>("HorizontalOrVerticalLayoutGroup")
        .Base<LayoutGroup>()
        .GROUP_PROP(HorizontalOrVerticalLayoutGroup, spacing)
        .GROUP_PROP(HorizontalOrVerticalLayoutGroup, childForceExpandWidth)
        .GROUP_PROP(HorizontalOrVerticalLayoutGroup, childForceExpandHeight)
        .GROUP_PROP(HorizontalOrVerticalLayoutGroup, childControlWidth)
        .GROUP_PROP(HorizontalOrVerticalLayoutGroup, childControlHeight)
        .GROUP_PROP(HorizontalOrVerticalLayoutGroup, reverseArrangement);
    // Adds no properties: it differs from the vertical group in the isVertical flag it passes to
    // the shared code, not in its settings.
    lua.Bind<HorizontalLayoutGroup>("HorizontalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
    lua.Bind<VerticalLayoutGroup>("VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
    // spacing is a Vector2 here and a float in the horizontal and vertical groups, although the
    // script name is the same. Since cellSize and spacing are returned as copies, a script has to
    // assign a whole vector to change one part. Corner, Axis and Constraint are nested, so this
    // Axis stays apart from RectTransform's.
    lua.Bind<GridLayoutGroup>("GridLayoutGroup")
        .Base<LayoutGroup>()
        .Enum<GridLayoutGroup::Corner>("Corner", {{"UpperLeft", GridLayoutGroup::Corner::UpperLeft},
                                                  {"UpperRight", GridLayoutGroup::Corner::UpperRight},
                                                  {"LowerLeft", GridLayoutGroup::Corner::LowerLeft},
                                                  {"LowerRight", GridLayoutGroup::Corner::LowerRight}})
        .Enum<GridLayoutGroup::Axis>("Axis", {{"Horizontal", GridLayoutGroup::Axis::Horizontal},
                                              {"Vertical", GridLayoutGroup::Axis::Vertical}})
        .Enum<GridLayoutGroup::Constraint>("Constraint",
                                           {{"Flexible", GridLayoutGroup::Constraint::Flexible},
                                            {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
                                            {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}})
        .GROUP_PROP(GridLayoutGroup, startCorner)
        .GROUP_PROP(GridLayoutGroup, startAxis)
        .GROUP_PROP(GridLayoutGroup, cellSize)
        .GROUP_PROP(GridLayoutGroup, spacing)
        .GROUP_PROP(GridLayoutGroup, constraint)
        .GROUP_PROP(GridLayoutGroup, constraintCount);
    // The FitterField pairs are written out because GROUP_PROP relies on SetDirty, which this
    // class does not have. MinSize and PreferredSize select which layout size the rectangle takes,
    // separately for each direction.
    lua.Bind<ContentSizeFitter>("ContentSizeFitter")
        .Base<Component>()
        .Enum<ContentSizeFitter::FitMode>("FitMode", {{"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
                                                      {"MinSize", ContentSizeFitter::FitMode::MinSize},
                                                      {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}})
        .Property<&FitterField<&ContentSizeFitter::horizontalFit>::Get,
                  &FitterField<&ContentSizeFitter::horizontalFit>::Set>("horizontalFit")
        .Property<&FitterField<&ContentSizeFitter::verticalFit>::Get,
                  &FitterField<&ContentSizeFitter::verticalFit>::Set>("verticalFit");
    // The two differ in when the work happens. ForceRebuildLayoutImmediate runs the passes inside
    // the call, which suits a script that has just added children and needs their final sizes on
    // the next line. MarkLayoutForRebuild leaves the work to the root canvas's next update.
    lua.Bind<LayoutRebuilderApi>("LayoutRebuilder")
        .Static<&LayoutRebuilder::ForceRebuildLayoutImmediate>("ForceRebuildLayoutImmediate")
        .Static<&LayoutRebuilder::MarkLayoutForRebuild>("MarkLayoutForRebuild");

    // The event system.
    lua.Bind<RaycastResult>("RaycastResult")
        .ReadOnly<&HitNode>("gameObject")
        .ReadOnly<&HitGraphic>("graphic")
        .ReadOnly<&RaycastResult::distance>("distance")
        .ReadOnly<&RaycastResult::depth>("depth")
        .ReadOnly<&RaycastResult::sortingOrder>("sortingOrder")
        .ReadOnly<&RaycastResult::worldPosition>("worldPosition")
        .ReadOnly<&RaycastResult::screenPosition>("screenPosition")
        .ReadOnly<&HitValid>("isValid");
    // current is static, so scripts start from EventSystem.current. EsSetSelected is bound twice,
    // which makes assigning currentSelectedGameObject and calling SetSelectedGameObject do the
    // same thing. The drag threshold and the click time are plain fields.
    lua.Bind<EventSystem>("EventSystem")
        .Base<Component>()
        .StaticProperty<&EventSystem::current>("current")
        .Property<&EventSystem::currentSelectedGameObject, &EsSetSelected>("currentSelectedGameObject")
        .Method<&EsSetSelected>("SetSelectedGameObject")
        .Property<&EventSystem::pixelDragThreshold>("pixelDragThreshold")
        .Property<&EventSystem::multiClickTime>("multiClickTime")
        .ReadOnly<&EventSystem::alreadySelecting>("alreadySelecting")
        .Method<&EsPointerOver>("IsPointerOverGameObject")
        .Method<&EsRaycastAll>("RaycastAll");
    // Click is the one function this table offers. It is static, so the node is its first
    // argument: ExecuteEvents.Click(node).
    lua.Bind<ExecuteEventsApi>("ExecuteEvents").Static<&ClickNode>("Click");
}
