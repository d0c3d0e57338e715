# What makes an executable the one a vendor ships: stripped of symbols and debug
# information, without a time stamp in its headers (the same sources give the same
# bytes), and signed after linking when the vendor gives a certificate:
#   SERVICEPACK_SIGNING_PKCS12    the PKCS#12 file with the certificate and its key
#   SERVICEPACK_SIGNING_PASSWORD  its password, an environment variable of the build
#                                 (never a CMake setting, so that it stays out of the cache)
#   SERVICEPACK_TIMESTAMP_URL     the RFC 3161 time-stamp server that time-stamps the
#                                 signature; without it the signature ends with the
#                                 certificate
# Call ship_executable(TARGET) in the folder that defines TARGET.

set(SERVICEPACK_SIGNING_PKCS12 "" CACHE FILEPATH
  "PKCS#12 file to sign ServicePack.exe with; its password in the environment variable SERVICEPACK_SIGNING_PASSWORD")
set(SERVICEPACK_TIMESTAMP_URL "" CACHE STRING
  "URL of the RFC 3161 time-stamp server that time-stamps the signature of ServicePack.exe")

if(SERVICEPACK_SIGNING_PKCS12)
  if(NOT EXISTS "${SERVICEPACK_SIGNING_PKCS12}" OR IS_DIRECTORY "${SERVICEPACK_SIGNING_PKCS12}")
    message(FATAL_ERROR "SERVICEPACK_SIGNING_PKCS12: ${SERVICEPACK_SIGNING_PKCS12} is not a file")
  endif()
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  if(NOT SERVICEPACK_TIMESTAMP_URL)
    message(WARNING "SERVICEPACK_TIMESTAMP_URL is empty: the signature of ServicePack.exe "
      "will not be time-stamped, and ends when the certificate expires")
  endif()
endif()

function(ship_executable target)
  target_link_options(${target} PRIVATE -s -Wl,--no-insert-timestamp)
  # A change of the settings, or of the certificate, links the program again, and so signs
  # it (or leaves it unsigned) accordingly.
  set(setting ${CMAKE_CURRENT_BINARY_DIR}/${target}.signing)
  file(CONFIGURE OUTPUT ${setting}
    CONTENT "${SERVICEPACK_SIGNING_PKCS12}\n${SERVICEPACK_TIMESTAMP_URL}\n")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${setting})
  if(SERVICEPACK_SIGNING_PKCS12)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SERVICEPACK_SIGNING_PKCS12})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/sign-executable.sh ${SERVICEPACK_SIGNING_PKCS12}
        $<TARGET_FILE:${target}> ${SERVICEPACK_TIMESTAMP_URL}
      COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
      VERBATIM)
  endif()
endfunction()
