// Small value types of the engine: 2- and 3-component vectors, a colour and a rectangle.
#pragma once

namespace engine {

/// A 2D vector or point: UI positions, sizes and pivots, in UI units unless a member says otherwise.
struct Vector2 {
    float x = 0, y = 0;
    /// @var x
    /// Horizontal component, growing to the right.
    /// @var y
    /// Vertical component, growing upwards.

    /// Exact, component-wise equality.
    friend bool operator==(const Vector2&, const Vector2&) = default;
    /// Component-wise sum.
    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    /// Component-wise difference.
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
};

/// A 3D vector or point: object positions and scales.
struct Vector3 {
    float x = 0, y = 0, z = 0;
    /// @var x
    /// Horizontal component.
    /// @var y
    /// Vertical component.
    /// @var z
    /// Depth component.

    /// Exact, component-wise equality.
    friend bool operator==(const Vector3&, const Vector3&) = default;
    /// Component-wise sum.
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    /// Component-wise difference.
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
};

/// A colour with straight (not premultiplied) alpha, each channel from 0 to 1; white by default.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    /// @var r
    /// Red, 0 to 1.
    /// @var g
    /// Green, 0 to 1.
    /// @var b
    /// Blue, 0 to 1.
    /// @var a
    /// Opacity, 0 (transparent) to 1 (opaque).

    /// Exact, channel-wise equality.
    friend bool operator==(const Color&, const Color&) = default;
};

/// An axis-aligned rectangle: its corner (`x`, `y`) and its size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    /// @var x
    /// Left edge.
    /// @var y
    /// Bottom edge.
    /// @var width
    /// Width, 0 or more.
    /// @var height
    /// Height, 0 or more.

    /// Exact, member-wise equality.
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace engine
