// The icon and the logo, embedded in the program as the files that
// resources/make-art draws.
#include <cstddef>

#include "resources/resource.h"

extern const unsigned char duvid_icon_ico[];
extern const std::size_t duvid_icon_ico_size;
extern const unsigned char duvid_logo_bmp[];
extern const std::size_t duvid_logo_bmp_size;

namespace duvid::res {

std::span<const unsigned char> FindIconResource(int id)
{
    if (id == IDR_MAINFRAME)
        return {duvid_icon_ico, duvid_icon_ico_size};
    return {};
}

std::span<const unsigned char> FindBitmapResource(int id)
{
    if (id == IDB_LOGO)
        return {duvid_logo_bmp, duvid_logo_bmp_size};
    return {};
}

} // namespace duvid::res
