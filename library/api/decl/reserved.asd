// Indices the block reserves for classes it does not describe. The block has
// 440 classes and 423 scripts, and the classes and scripts that native code
// and other blocks name by index sit at fixed places among them; the places
// that no described class or script takes are held by the empty classes below,
// one script each (the first script holds two). They live in the block's
// private namespace: no content can name them, run their scripts or construct
// them, and they declare nothing beyond what a class needs.

@index(400) @init(classes)
script {
package {
    @index(340) @placeholder(bodies)
    private final class Reserved340 {
        public function Reserved340();
    }
    @index(341) @placeholder(bodies)
    private final class Reserved341 {
        public function Reserved341();
    }
}
}

@index(401) @init(classes)
script {
package {
    @index(342) @placeholder(bodies)
    private final class Reserved342 {
        public function Reserved342();
    }
}
}

@index(402) @init(classes)
script {
package {
    @index(360) @placeholder(bodies)
    private final class Reserved360 {
        public function Reserved360();
    }
}
}

@index(403) @init(classes)
script {
package {
    @index(361) @placeholder(bodies)
    private final class Reserved361 {
        public function Reserved361();
    }
}
}

@index(404) @init(classes)
script {
package {
    @index(381) @placeholder(bodies)
    private final class Reserved381 {
        public function Reserved381();
    }
}
}

@index(405) @init(classes)
script {
package {
    @index(389) @placeholder(bodies)
    private final class Reserved389 {
        public function Reserved389();
    }
}
}

@index(406) @init(classes)
script {
package {
    @index(390) @placeholder(bodies)
    private final class Reserved390 {
        public function Reserved390();
    }
}
}

@index(407) @init(classes)
script {
package {
    @index(391) @placeholder(bodies)
    private final class Reserved391 {
        public function Reserved391();
    }
}
}

@index(408) @init(classes)
script {
package {
    @index(392) @placeholder(bodies)
    private final class Reserved392 {
        public function Reserved392();
    }
}
}

@index(412) @init(classes)
script {
package {
    @index(393) @placeholder(bodies)
    private final class Reserved393 {
        public function Reserved393();
    }
}
}

@index(413) @init(classes)
script {
package {
    @index(404) @placeholder(bodies)
    private final class Reserved404 {
        public function Reserved404();
    }
}
}

@index(414) @init(classes)
script {
package {
    @index(416) @placeholder(bodies)
    private final class Reserved416 {
        public function Reserved416();
    }
}
}

@index(419) @init(classes)
script {
package {
    @index(417) @placeholder(bodies)
    private final class Reserved417 {
        public function Reserved417();
    }
}
}

@index(421) @init(classes)
script {
package {
    @index(418) @placeholder(bodies)
    private final class Reserved418 {
        public function Reserved418();
    }
}
}

@index(422) @init(classes)
script {
package {
    @index(424) @placeholder(bodies)
    private final class Reserved424 {
        public function Reserved424();
    }
}
}
