/*
 * Opens libcurl on the first call and hands out one table of its functions, or null when the
 * library, one of the functions or its global setup can't be had.
 */
#include "online/late_curl.h"

#include "platform/late_library.h"

namespace qrl {

const CurlLibrary* LateCurl() {
  // Both live until the program ends, so a caller may keep the returned pointer.
  static LateLibrary library("libcurl.so.4");
  static CurlLibrary curl;
  const bool loaded = library.Load(curl, [](LateLibrary& l, CurlLibrary& c) {
    c.global_init = l.Find<decltype(c.global_init)>("curl_global_init");
    c.easy_init = l.Find<decltype(c.easy_init)>("curl_easy_init");
    c.easy_setopt = l.Find<decltype(c.easy_setopt)>("curl_easy_setopt");
    c.easy_perform = l.Find<decltype(c.easy_perform)>("curl_easy_perform");
    c.easy_getinfo = l.Find<decltype(c.easy_getinfo)>("curl_easy_getinfo");
    c.easy_cleanup = l.Find<decltype(c.easy_cleanup)>("curl_easy_cleanup");
    c.easy_strerror = l.Find<decltype(c.easy_strerror)>("curl_easy_strerror");
    c.free = l.Find<decltype(c.free)>("curl_free");
    c.slist_append = l.Find<decltype(c.slist_append)>("curl_slist_append");
    c.slist_free_all = l.Find<decltype(c.slist_free_all)>("curl_slist_free_all");
    c.url = l.Find<decltype(c.url)>("curl_url");
    c.url_cleanup = l.Find<decltype(c.url_cleanup)>("curl_url_cleanup");
    c.url_get = l.Find<decltype(c.url_get)>("curl_url_get");
    c.url_set = l.Find<decltype(c.url_set)>("curl_url_set");
    // One missing function refuses the whole table, so callers needn't check its pointers one by
    // one.
    const bool all = c.global_init && c.easy_init && c.easy_setopt && c.easy_perform && c.easy_getinfo &&
                     c.easy_cleanup && c.easy_strerror && c.free && c.slist_append && c.slist_free_all && c.url &&
                     c.url_cleanup && c.url_get && c.url_set;
    // global_init is called through the table, so the check of the pointers must come first.
    return all && c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return loaded ? &curl : nullptr;
}

}  // namespace qrl
