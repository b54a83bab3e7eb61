# Debian's hardening flags (fortified functions, stack protector, full RELRO
# with immediate binding), as dpkg-buildflags gives them for this machine.
# Without dpkg-buildflags the build goes on unhardened.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  return()
endif()

function(quorvane_buildflags area out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${area}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Optimisation and debug info stay with CMAKE_BUILD_TYPE.
  list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

quorvane_buildflags(CPPFLAGS cppflags)
quorvane_buildflags(CXXFLAGS cxxflags)
quorvane_buildflags(LDFLAGS ldflags)
# Fortified functions need the optimiser; a Debug build would only warn.
foreach(flag ${cppflags})
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
endforeach()
add_compile_options(${cxxflags})
add_link_options(${ldflags})
