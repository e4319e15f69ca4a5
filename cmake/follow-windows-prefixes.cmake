# find_package, find_library and find_path keep in the cache what they found at the first configure. A build folder
# configured again against other Windows library prefixes (a cache rebuilt after a security update, or one in
# another folder) must not go on linking the old ones: every cached result inside a prefix no longer used is
# dropped here, so that the finds below look again.
set(_velmora_old_prefixes "${_VELMORA_FOUND_IN_PREFIXES}")
if(VELMORA_WINDOWS_PREFIXES)
  list(REMOVE_ITEM _velmora_old_prefixes ${VELMORA_WINDOWS_PREFIXES})
endif()
if(_velmora_old_prefixes)
  message(STATUS "Windows libraries moved: finding them again")
  get_property(_velmora_cached DIRECTORY PROPERTY CACHE_VARIABLES)
  foreach(_velmora_name IN LISTS _velmora_cached)
    if(_velmora_name MATCHES "^(VELMORA_|_VELMORA_)")
      continue()  # the prefixes themselves, written by the cache's own file
    endif()
    foreach(_velmora_prefix IN LISTS _velmora_old_prefixes)
      string(FIND "${${_velmora_name}}" "${_velmora_prefix}/" _velmora_inside)
      if(_velmora_inside GREATER_EQUAL 0 OR "${${_velmora_name}}" STREQUAL "${_velmora_prefix}")
        unset(${_velmora_name} CACHE)
        break()
      endif()
    endforeach()
  endforeach()
endif()
set(_VELMORA_FOUND_IN_PREFIXES "${VELMORA_WINDOWS_PREFIXES}" CACHE INTERNAL "Windows prefixes the cached finds came from")
