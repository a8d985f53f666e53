# The conversion job reader: never crashes; a job it accepts writes back to text it reads as the same job.
quor_fuzz(convert_job SOURCE ${CMAKE_CURRENT_LIST_DIR}/convert_job_fuzz.cpp LIBS quor_convert)
