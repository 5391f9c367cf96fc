#pragma once
// libcurl, opened with the first download or request rather than at start:
// it and what it brings (TLS, Kerberos, LDAP, SSH) would add a tenth to every
// start of the editor. The updater and the AI assistant's requests reach it
// through this one table.
#include <curl/curl.h>

namespace qrl {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
};

// The library's functions with curl_global_init done (opened on the first
// call, from any thread); null when libcurl can't be had.
const CurlLibrary* LateCurl();

}  // namespace qrl
