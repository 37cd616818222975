#pragma once
// Scaling a picture to exactly the size asked, smaller or larger, in any
// proportion: a separable Lanczos filter of three lobes (zimg), in linear
// light, with the picture's edge pixels mirrored outwards so that its borders
// get neither darker nor lighter.

#include <QImage>
#include <QSize>

namespace imaging {

// The picture scaled to size (both sides at least 1). A grey picture stays
// grey; any other comes out as RGB32, its alpha channel ignored (one of
// sixteen bits a channel is read at that precision). The colour
// space is kept. A null picture when memory is short.
QImage scaledExactly(const QImage &image, const QSize &size);

} // namespace imaging
