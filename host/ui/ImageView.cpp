/*
 * Keeps one shared image in both the view and its layer; the image's size counts only at
 * construction.
 */
#include "host/ui/ImageView.h"

namespace host {

ImageView::ImageView(std::shared_ptr<const Image> image)
    : View(image ? Rect(Point{}, image->size()) : Rect()), m_image(std::move(image)) {
    layer()->setContents(m_image);
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
    m_image = std::move(image);
    layer()->setContents(m_image);
}

}  // namespace host
