/* A message catalogue interface that translates nothing: GLib and GStreamer need gettext's functions,
   and the application shows none of their messages, so their own English text is all it takes. */
#ifndef VQ_SDK_LIBINTL_H
#define VQ_SDK_LIBINTL_H

#include <locale.h>

/* The category of message catalogues, which Windows' C library does not have (gettext's own libintl
   defines the same value). */
#ifndef LC_MESSAGES
#define LC_MESSAGES 1729
#endif

/* The functions hand back their format argument (or its plural), so callers that build with
   -Wformat=2 (GLib, with -Werror) may pass their results as printf formats. */
#if defined(__GNUC__) || defined(__clang__)
#define VQ_INTL_FORMAT(n) __attribute__((format_arg(n)))
#else
#define VQ_INTL_FORMAT(n)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef VQ_SDK_BUILDING_INTL
#define VQ_INTL_API __declspec(dllexport)
#else
#define VQ_INTL_API __declspec(dllimport)
#endif

VQ_INTL_API char *gettext(const char *msgid) VQ_INTL_FORMAT(1);
VQ_INTL_API char *dgettext(const char *domain, const char *msgid) VQ_INTL_FORMAT(2);
VQ_INTL_API char *dcgettext(const char *domain, const char *msgid, int category) VQ_INTL_FORMAT(2);
VQ_INTL_API char *ngettext(const char *msgid, const char *plural, unsigned long n) VQ_INTL_FORMAT(1) VQ_INTL_FORMAT(2);
VQ_INTL_API char *dngettext(const char *domain, const char *msgid, const char *plural, unsigned long n)
    VQ_INTL_FORMAT(2) VQ_INTL_FORMAT(3);
VQ_INTL_API char *dcngettext(const char *domain, const char *msgid, const char *plural, unsigned long n, int category)
    VQ_INTL_FORMAT(2) VQ_INTL_FORMAT(3);
VQ_INTL_API char *textdomain(const char *domain);
VQ_INTL_API char *bindtextdomain(const char *domain, const char *dir);
VQ_INTL_API char *bind_textdomain_codeset(const char *domain, const char *codeset);

#ifdef __cplusplus
}
#endif

#endif
