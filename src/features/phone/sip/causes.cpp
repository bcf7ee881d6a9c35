/*
 * Maps a SIP status code to one of the shared cause texts, specific codes first and then the 3xx
 * range.
 */
#include "features/phone/sip/causes.h"

namespace vq::sip::causes {

QString forStatus(int status)
{
    switch (status) {
    case 486:
    case 600:
        return busy;
    case 403:
    case 603:
        return rejected;
    case 404:
    case 604:
        return notFound;
    case 408:
    case 410:
    case 430:
    case 480:
        return unavailable;
    case 484:
        return addressIncomplete;
    case 488:
    case 606:
        return incompatibleSdp;
    case 401:
    case 407:
        return authenticationError;
    case 487:
        return canceled;
    default:
        break;
    }
    if (status >= 300 && status < 400)
        return redirected;
    // Unlisted codes outside 300 to 399 land here, for example 500.
    return sipFailureCode;
}

} // namespace vq::sip::causes
