[playlist]
File1=http://s/one
Title1=One
File2=/local.mp3
File3=https://s/three
