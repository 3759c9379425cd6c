# The release's date, from the first line of NEWS, which must name the
# version of project(): "TallDrifter 1.0.0 (2026-12-26)". A version raised
# without its NEWS entry stops the configure step.
#   TD_RELEASE_DATE   2026-12-26
#   TD_RELEASE_EPOCH  its midnight UTC in seconds since 1970, for
#                     SOURCE_DATE_EPOCH (the man pages' date)
file(STRINGS ${CMAKE_SOURCE_DIR}/NEWS td_news_head LIMIT_COUNT 1)
if(NOT td_news_head MATCHES "^TallDrifter ([0-9.]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
  message(FATAL_ERROR "NEWS must begin with \"TallDrifter VERSION (YYYY-MM-DD)\", not \"${td_news_head}\"")
endif()
set(td_news_version ${CMAKE_MATCH_1})
set(td_year ${CMAKE_MATCH_2})
set(td_month ${CMAKE_MATCH_3})
set(td_day ${CMAKE_MATCH_4})
if(NOT td_news_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS begins with version ${td_news_version}, the project is ${PROJECT_VERSION}: "
                      "add its entry to NEWS")
endif()
set(TD_RELEASE_DATE "${td_year}-${td_month}-${td_day}")
# Days from 1970-01-01 to the date: the proleptic Gregorian count with March
# as the year's first month, so that the leap day comes last.
math(EXPR td_y "${td_year}")
math(EXPR td_m "${td_month}")
math(EXPR td_d "${td_day}")
if(td_m LESS_EQUAL 2)
  math(EXPR td_y "${td_y} - 1")
  math(EXPR td_mp "${td_m} + 9")
else()
  math(EXPR td_mp "${td_m} - 3")
endif()
math(EXPR td_doy "(153 * ${td_mp} + 2) / 5 + ${td_d} - 1")
math(EXPR td_days "${td_y} * 365 + ${td_y} / 4 - ${td_y} / 100 + ${td_y} / 400 + ${td_doy} - 719468")
math(EXPR TD_RELEASE_EPOCH "${td_days} * 86400")

# The same midnight as a Debian changelog writes it: "Sat, 26 Dec 2026
# 00:00:00 +0000" (1970-01-01 was a Thursday).
math(EXPR td_weekday "(${td_days} + 4) % 7")
set(td_weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET td_weekdays ${td_weekday} td_weekday_name)
math(EXPR td_month_index "${td_m} - 1")
set(td_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET td_months ${td_month_index} td_month_name)
set(TD_RELEASE_RFC2822 "${td_weekday_name}, ${td_day} ${td_month_name} ${td_year} 00:00:00 +0000")

# Where the project is published and who answers for the package. The
# defaults are placeholders under the reserved example domains: whoever
# publishes the port sets them (the software centres show the screenshot
# from TD_HOMEPAGE_URL/docs/frames/scroller-high.png).
set(TD_HOMEPAGE_URL "https://talldrifter.example.org" CACHE STRING
    "the project's web address, for the AppStream metadata and its screenshot")
set(TD_APPSTREAM_ID "org.example.TallDrifter" CACHE STRING
    "the AppStream component ID, the reverse of the project's domain")
set(TD_PACKAGE_MAINTAINER "TallDrifter port's authors <talldrifter@example.org>" CACHE STRING
    "the Debian package's Maintainer, and its changelog's signer")
