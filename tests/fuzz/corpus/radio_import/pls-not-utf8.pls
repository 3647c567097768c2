[playlist]
File1=http://s/l.m/s/Œ—¤e
