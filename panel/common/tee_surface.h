// A surface that makes every call on two others, the first one first: a
// picture drawn and kept, or drawn onto a cached layer and the screen at
// once.
#pragma once

#include "draw_surface.h"

namespace rva::panel {

class TeeSurface : public DrawSurface {
public:
    TeeSurface(DrawSurface& first, DrawSurface& second) : first_(first), second_(&second) {}
    // Only `first`: every call passes through.
    explicit TeeSurface(DrawSurface& first) : first_(first) {}

    bool isPrinterPage() const override { return first_.isPrinterPage(); }
    void clear(Color color) override {
        first_.clear(color);
        if (second_) second_->clear(color);
    }
    void fillRect(DisplayPoint a, DisplayPoint b, Color color) override {
        first_.fillRect(a, b, color);
        if (second_) second_->fillRect(a, b, color);
    }
    void outlineRect(DisplayPoint a, DisplayPoint b, Color color) override {
        first_.outlineRect(a, b, color);
        if (second_) second_->outlineRect(a, b, color);
    }
    void line(DisplayPoint from, DisplayPoint to, Color color) override {
        first_.line(from, to, color);
        if (second_) second_->line(from, to, color);
    }
    void polyline(const DisplayPoint* points, std::size_t count, Color color) override {
        first_.polyline(points, count, color);
        if (second_) second_->polyline(points, count, color);
    }
    void setLineStyle(LineStyle style) override {
        first_.setLineStyle(style);
        if (second_) second_->setLineStyle(style);
    }
    void dot(DisplayPoint at, int pixels, Color color) override {
        first_.dot(at, pixels, color);
        if (second_) second_->dot(at, pixels, color);
    }
    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override {
        first_.text(topLeft, utf8, color, pointSize);
        if (second_) second_->text(topLeft, utf8, color, pointSize);
    }

private:
    DrawSurface& first_;
    DrawSurface* second_ = nullptr;
};

}  // namespace rva::panel
