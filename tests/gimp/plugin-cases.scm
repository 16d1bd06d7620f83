; The GIMP plug-in's cases, run in one headless GIMP: `work` (defined before this file is
; loaded) holds the fixtures; results go there as PNG files, and facts to work/facts.txt.
(define facts (open-output-file (string-append work "/facts.txt")))
(define (fact name value)
  (write name facts) (display " " facts) (write value facts) (newline facts))
(define (path name) (string-append work "/" name))
(define (open-fixture name)
  (let ((image (car (gimp-file-load RUN-NONINTERACTIVE (path name) (path name)))))
    (list image (car (gimp-image-get-active-drawable image)))))
(define (export image drawable name)
  (file-png-save2 RUN-NONINTERACTIVE image drawable (path name) (path name) 0 9 0 0 0 0 0 0 1))
(define (filter-fixture fixture result settings)
  (let* ((opened (open-fixture fixture)) (image (car opened)) (layer (cadr opened)))
    (apply plug-in-orbelune (append (list RUN-NONINTERACTIVE image layer) settings))
    (export image layer result)
    (gimp-image-delete image)))
(define settings '(20 2 70 200)) ; radius blur tone degree

; What the procedural database says of the procedure.
(let ((info (gimp-procedural-db-proc-info "plug-in-orbelune")))
  (fact "arguments" (list-ref info 6))
  (do ((i 0 (+ i 1))) ((= i (list-ref info 6)))
    (fact "argument" (list (car (gimp-procedural-db-proc-arg "plug-in-orbelune" i))
                           (cadr (gimp-procedural-db-proc-arg "plug-in-orbelune" i))))))

; Repeat before any run: the defaults. Then a run with settings, and Repeat after it.
(let* ((opened (open-fixture "rgb.png")) (image (car opened)) (layer (cadr opened)))
  (plug-in-orbelune RUN-WITH-LAST-VALS image layer 1 0 0 0)
  (export image layer "repeat-first.png")
  (gimp-image-delete image))
(filter-fixture "rgb.png" "last-set.png" '(10 3 50 300))
(let* ((opened (open-fixture "rgb.png")) (image (car opened)) (layer (cadr opened)))
  (plug-in-orbelune RUN-WITH-LAST-VALS image layer 1 0 0 0)
  (export image layer "repeat-last.png")
  (gimp-image-delete image))

; 8-bit RGB, RGBA and grey.
(filter-fixture "rgb.png" "rgb-result.png" settings)
(filter-fixture "rgba.png" "rgba-result.png" settings)
(filter-fixture "grey.png" "grey-result.png" settings)
(filter-fixture "grey-alpha.png" "grey-alpha-result.png" settings)

; A rectangular selection, and a feathered one with its bounding box.
(let* ((opened (open-fixture "rgb.png")) (image (car opened)) (layer (cadr opened)))
  (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 40 30 150 100)
  (apply plug-in-orbelune (append (list RUN-NONINTERACTIVE image layer) settings))
  (export image layer "rectangle-result.png")
  (gimp-image-delete image))
(let* ((opened (open-fixture "rgb.png")) (image (car opened)) (layer (cadr opened)))
  (gimp-context-set-feather TRUE)
  (gimp-context-set-feather-radius 24 24)
  (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 60 50 170 120)
  (gimp-context-set-feather FALSE)
  (fact "feathered-bounds" (cdr (gimp-selection-bounds image)))
  (apply plug-in-orbelune (append (list RUN-NONINTERACTIVE image layer) settings))
  (export image layer "feathered-result.png")
  (gimp-image-delete image))

; The other precisions of the same image; linear ones go back to perceptual 16-bit for export.
(define (filter-at-precision precision export-precision result)
  (let* ((opened (open-fixture "rgb.png")) (image (car opened)) (layer (cadr opened)))
    (gimp-image-convert-precision image precision)
    (apply plug-in-orbelune (append (list RUN-NONINTERACTIVE image layer) settings))
    (if (not (= (car (gimp-image-get-precision image)) export-precision))
        (gimp-image-convert-precision image export-precision))
    (export image layer result)
    (gimp-image-delete image)))
(filter-at-precision PRECISION-U16-GAMMA PRECISION-U16-GAMMA "u16-result.png")
(filter-at-precision PRECISION-FLOAT-GAMMA PRECISION-U16-GAMMA "float-result.png")
(filter-at-precision PRECISION-FLOAT-LINEAR PRECISION-U16-GAMMA "float-linear-result.png")
(filter-at-precision PRECISION-HALF-GAMMA PRECISION-U16-GAMMA "half-result.png")
(filter-at-precision PRECISION-U32-LINEAR PRECISION-U16-GAMMA "u32-linear-result.png")
(filter-at-precision PRECISION-DOUBLE-GAMMA PRECISION-U16-GAMMA "double-result.png")
(filter-fixture "deep.png" "deep-result.png" settings)

; Every out-of-range value is a calling error, and the image stays as it was.
(let* ((opened (open-fixture "rgb.png")) (image (car opened)) (layer (cadr opened)))
  (for-each
    (lambda (wrong)
      (fact "out-of-range"
            (list wrong (catch "refused"
                          (apply plug-in-orbelune
                                 (append (list RUN-NONINTERACTIVE image layer) wrong))))))
    '((0 1 80 60) (101 1 80 60) (36 -1 80 60) (36 11 80 60)
      (36 1 -1 60) (36 1 101 60) (36 1 80 -1) (36 1 80 360)))
  (export image layer "refused-result.png")
  (gimp-image-delete image))

(fact "done" 1)
(close-output-port facts)
