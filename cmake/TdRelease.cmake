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
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS begins with version ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}: "
                      "add its entry to NEWS")
endif()
set(TD_RELEASE_DATE "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
# Days from 1970-01-01 to the date: the proleptic Gregorian count with March
# as the year's first month, so that the leap day comes last.
math(EXPR td_y "${CMAKE_MATCH_2}")
math(EXPR td_m "${CMAKE_MATCH_3}")
math(EXPR td_d "${CMAKE_MATCH_4}")
if(td_m LESS_EQUAL 2)
  math(EXPR td_y "${td_y} - 1")
  math(EXPR td_mp "${td_m} + 9")
else()
  math(EXPR td_mp "${td_m} - 3")
endif()
math(EXPR td_doy "(153 * ${td_mp} + 2) / 5 + ${td_d} - 1")
math(EXPR td_days "${td_y} * 365 + ${td_y} / 4 - ${td_y} / 100 + ${td_y} / 400 + ${td_doy} - 719468")
math(EXPR TD_RELEASE_EPOCH "${td_days} * 86400")
