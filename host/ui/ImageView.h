// A view that shows an image: the image is its layer's contents, stretched to
// its bounds. It takes no touches unless told to.
#pragma once

#include "host/cg/Image.h"
#include "host/ui/View.h"

#include <memory>

namespace host {

class ImageView : public View {
public:
    // A view of the image's size in points at (0, 0).
    explicit ImageView(std::shared_ptr<const Image> image);

    const std::shared_ptr<const Image>& image() const { return m_image; }
    // Changes the image; the view keeps its frame.
    void setImage(std::shared_ptr<const Image> image);

private:
    std::shared_ptr<const Image> m_image;
};

}  // namespace host
