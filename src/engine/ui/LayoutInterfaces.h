#pragma once

namespace engine::ui {

// A component that reports layout sizes of its node (texts, images, layout elements, groups).
// Sizes are -1 when the component does not set them.
class LayoutElementSource {
public:
    virtual ~LayoutElementSource() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const { return 0; }
    virtual float preferredWidth() const { return 0; }
    virtual float flexibleWidth() const { return -1; }
    virtual float minHeight() const { return 0; }
    virtual float preferredHeight() const { return 0; }
    virtual float flexibleHeight() const { return -1; }
    virtual int layoutPriority() const { return 0; }
};

// A component that sets rectangles: its own (content size fitters) or its children's (groups).
class LayoutController {
public:
    virtual ~LayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
    // Controllers of the node's own size run before those of its children.
    virtual bool ControlsSelf() const { return false; }
};

} // namespace engine::ui
